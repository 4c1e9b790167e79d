#pragma once

#include <functional>

namespace oxby {

// Turns a byte stream into keys: ESC [ D and ESC O D are the Left arrow, any other
// escape sequence is swallowed whole, a lone ESC is the Esc key, and CR LF is one
// Enter. Shared by the host terminal and the test script.
class KeyDecoder {
 public:
  static constexpr int kEnd = -1;      // the source has ended
  static constexpr int kNoByte = -2;   // nothing arrived in the short wait after ESC

  // `source(afterEsc)` gives the next byte 0 to 255, kEnd, or (only when afterEsc is
  // true, and only on a real terminal) kNoByte.
  explicit KeyDecoder(std::function<int(bool afterEsc)> source) : source_(std::move(source)) {}
  int readKey();
  // A byte put back after a lone ESC waits to be read.
  bool hasPendingByte() const { return pending_ != kNoByte; }

 private:
  int take(bool afterEsc);
  int decodeEscape();

  std::function<int(bool)> source_;
  int pending_ = kNoByte;
  bool lastWasCR_ = false;
};

}  // namespace oxby
