#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oxby {

// The plain number format: a blank or a minus sign, up to 16 significant digits of
// the exact binary value (exponent form outside 1E-2 .. 1E16), and a trailing blank.
// Values that are not finite print as " INF ", "-INF " and " NAN ".
std::string plainNumberText(double v);

// The decimal digits the plain number format shows for a finite magnitude, with
// the place of the decimal point: the value is 0.d1d2... times 10^pointAt, so
// pointAt is the count of digits before the point (it may be 0 or negative for
// small values, or larger than the digit count for large ones). Zero is "0" with
// pointAt 1. Numeric format fields round this digit string, not the binary value.
struct PlainDigits {
  std::string digits;
  int pointAt = 0;
};
PlainDigits plainDigitsOf(double magnitude);

struct NumberPrefix {
  double value = 0;
  std::size_t used = 0;  // characters of the text that made up the number
};

// The number syntax at `start`: sign, digits, point, exponent (E or D), or the
// ampersand bases. Text that holds no number gives 0 with nothing used; a number
// the syntax refuses (more than 18 digits, an exponent out of range, an exponent
// letter with no digit) gives 0 with the characters it took up.
NumberPrefix parseNumberPrefix(std::string_view text, std::size_t start = 0);

// The form of nearly every stored value: a sign, digits and at most one point, with 1
// to 15 digits in all, read from `p` in one pass. Where it ends (the first other byte)
// with `value` set, or nullptr for any other start. When nothing of the number syntax
// follows (an exponent letter, a second point: the caller checks) the value is the
// one parseNumberPrefix gives, by the same single exact division.
const char* readPlainDecimal(const char* p, const char* end, double& value);

// A value as a data file holds it: the number syntax, after the "%" that marks a value
// written in the overflow form. `used` counts the "%".
NumberPrefix parseStoredValue(std::string_view field);

// Nearest whole number, halves to the even neighbour, as a signed 16-bit value.
// A value outside the 16-bit range (or not a number) gives kWholeNumberOutOfRange,
// which every caller refuses or ignores.
inline constexpr std::int16_t kWholeNumberOutOfRange = -32768;
std::int16_t toWholeNumber(double v);

}  // namespace oxby
