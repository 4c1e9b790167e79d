#include "console/key_decoder.h"

#include "console/terminal.h"

namespace oxby {

int KeyDecoder::take(bool afterEsc) {
  if (pending_ != kNoByte) {
    int b = pending_;
    pending_ = kNoByte;
    return b;
  }
  return source_(afterEsc);
}

int KeyDecoder::decodeEscape() {
  int introducer = take(true);
  if (introducer != '[' && introducer != 'O') {
    if (introducer >= 0) pending_ = introducer;  // a lone Esc; the byte after it is a key of its own
    return kKeyEsc;
  }
  bool hasParameters = false;
  int final = take(true);
  while (final >= 0x20 && final <= 0x3F) {  // parameter and intermediate bytes
    hasParameters = true;
    final = take(true);
  }
  if (final == 'D' && !hasParameters) return kKeyLeft;
  return kKeyIgnored;
}

int KeyDecoder::readKey() {
  int b = take(false);
  if (b == '\n' && lastWasCR_) b = take(false);
  lastWasCR_ = (b == '\r');
  if (b < 0) return kKeyEndOfInput;
  if (b == 27) return decodeEscape();
  return b;
}

}  // namespace oxby
