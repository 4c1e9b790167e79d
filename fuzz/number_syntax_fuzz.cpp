// The number syntax on any text: it never reads outside the text, and what it
// accepts is a finite number. The plain number format of every float reads back as
// that float, since 16 significant digits hold every single-precision value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/number_text.h"

using namespace oxby;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where in the rest the field starts.
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t start = text.empty() ? 0 : data[0] % (text.size() + 1);

  const NumberPrefix got = parseNumberPrefix(text, start);
  if (got.used > text.size() - start) std::abort();
  if (!std::isfinite(got.value)) std::abort();
  if (got.used == 0 && got.value != 0) std::abort();
  // Whatever follows the characters used cannot change the value.
  if (got.used > 0) {
    const NumberPrefix alone = parseNumberPrefix(text.substr(start, got.used));
    if (alone.used != got.used || std::memcmp(&alone.value, &got.value, sizeof got.value) != 0) std::abort();
  }
  const std::int16_t whole = toWholeNumber(got.value);
  if (std::fabs(got.value) <= 32767.0 && std::fabs(whole - got.value) > 0.5) std::abort();

  // The stored form of a value: single precision, printed and read back.
  const float stored = static_cast<float>(got.value);
  if (std::isfinite(stored)) {
    const std::string printed = plainNumberText(stored);
    const std::size_t from = printed[0] == ' ' ? 1 : 0;  // the blank in place of a plus sign
    const NumberPrefix back = parseNumberPrefix(printed, from);
    if (static_cast<float>(back.value) != stored) std::abort();
    if (from + back.used != printed.size() - 1) std::abort();  // all but the trailing blank
  }
  // Raw bytes as a float, so every exponent and every subnormal is met as well.
  if (size >= 4) {
    float raw;
    std::memcpy(&raw, data, sizeof raw);
    if (std::isfinite(raw)) {
      const std::string printed = plainNumberText(raw);
      const std::size_t from = printed[0] == ' ' ? 1 : 0;
      if (static_cast<float>(parseNumberPrefix(printed, from).value) != raw) std::abort();
    }
  }
  return 0;
}
