#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace oxby {

// The plain number format: a blank or a minus sign, up to 16 significant digits of
// the exact binary value (exponent form outside 1E-2 .. 1E16), and a trailing blank.
std::string plainNumberText(double v);

struct NumberPrefix {
  double value = 0;
  std::size_t used = 0;  // characters of the text that made up the number
};

// The number syntax at `start`: sign, digits, point, exponent (E or D), or the
// ampersand bases. Text that holds no number gives 0.
NumberPrefix parseNumberPrefix(std::string_view text, std::size_t start = 0);

// Nearest whole number, halves to the even neighbour, as a signed 16-bit value.
// A value outside the 16-bit range (or not a number) gives kWholeNumberOutOfRange,
// which every caller refuses or ignores.
inline constexpr std::int16_t kWholeNumberOutOfRange = -32768;
std::int16_t toWholeNumber(double v);

}  // namespace oxby
