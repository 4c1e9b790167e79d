/*
 * Formats numbers and escapes text for the backtest's output, keeping no state between calls.
 */
#include "backtest/report_text.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace oxby::backtest {

std::string formatted(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

std::string fullNumber(double v) {
  // to_chars would otherwise write words such as "nan" or "inf".
  if (!std::isfinite(v)) return {};
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc{} ? std::string(text, end) : std::string();
}

std::string escapeMarkup(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Each input character is handled once, so an added ampersand is not escaped again: "a<b"
    // becomes "a&lt;b".
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace oxby::backtest
