#include "console/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace oxby {

// Placeholder until the number formats are built.
std::string plainNumberText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.16g", std::fabs(v));
  return std::string(v < 0 ? "-" : " ") + buf + " ";
}

NumberPrefix parseNumberPrefix(std::string_view text, std::size_t start) {
  std::string s(text.substr(start < text.size() ? start : text.size()));
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  return {v, static_cast<std::size_t>(end - s.c_str())};
}

std::int16_t toWholeNumber(double v) {
  double r = std::nearbyint(v);
  if (!(r >= -32768 && r <= 32767)) return kWholeNumberOutOfRange;
  return static_cast<std::int16_t>(r);
}

}  // namespace oxby
