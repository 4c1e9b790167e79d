// Format strings with any text and any items. An item of the wrong kind for its
// field is RunTimeError 13; nothing else may go wrong, and the line is always its
// pieces joined, one piece per item.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/format_string.h"
#include "console/run_time_error.h"

using namespace oxby;

namespace {

// Input: the format text up to the first zero byte, then items, each a kind byte:
// odd, a text (a length byte and that many bytes follow); even, a number (two bytes
// of a scaled whole number, or eight bytes of a double).
std::vector<FormatItem> itemsFrom(const std::uint8_t* p, const std::uint8_t* end) {
  std::vector<FormatItem> items;
  while (p < end && items.size() < 64) {
    const std::uint8_t kind = *p++;
    if ((kind & 1) == 0 && (kind & 2) != 0) {
      // A short decimal such as 12.5 or -0.005, where the rounding rules bite.
      std::int16_t whole = 0;
      const std::size_t n = std::min<std::size_t>(sizeof whole, static_cast<std::size_t>(end - p));
      std::memcpy(&whole, p, n);
      p += n;
      constexpr double kScale[4] = {1.0, 10.0, 100.0, 1000.0};
      items.emplace_back(static_cast<double>(whole) / kScale[(kind >> 2) & 3]);
    } else if ((kind & 1) == 0) {
      // Any double, infinities and NaNs included.
      double v = 0;
      const std::size_t n = std::min<std::size_t>(sizeof v, static_cast<std::size_t>(end - p));
      std::memcpy(&v, p, n);
      p += n;
      items.emplace_back(v);
    } else {
      const std::size_t length = p < end ? *p++ : 0;
      const std::size_t n = std::min(length, static_cast<std::size_t>(end - p));
      items.emplace_back(std::string(reinterpret_cast<const char*>(p), n));
      p += n;
    }
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* end = data + size;
  const std::uint8_t* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::string format(reinterpret_cast<const char*>(data), zero ? static_cast<std::size_t>(zero - data) : size);
  const std::vector<FormatItem> items = itemsFrom(zero ? zero + 1 : end, end);

  std::string line;
  bool lineFailed = false;
  try {
    line = formatLine(format, items);
  } catch (const RunTimeError& e) {
    if (e.code != kErrWrongItemKind) std::abort();
    lineFailed = true;
  }
  try {
    const std::vector<std::string> pieces = formatPieces(format, items);
    if (lineFailed || pieces.size() != items.size()) std::abort();
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    if (joined != line) std::abort();
  } catch (const RunTimeError& e) {
    if (e.code != kErrWrongItemKind || !lineFailed) std::abort();
  }
  return 0;
}
