/*
 * Turns figures and text into strings for output through independent functions that share no
 * state.
 */
#include "backtest/write/report_text.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace oxby::backtest {

std::string formatted(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  // Longer text is cut off, still null-terminated, so the return below is well defined.
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

std::string fullNumber(double v) {
  if (!std::isfinite(v)) return {};
  // The longest shortest form, such as "-1.7976931348623157e+308", takes 24 characters.
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc{} ? std::string(text, end) : std::string();
}

std::string escapeMarkup(const std::string& text) {
  std::string out;
  // A single pass over the input, so the "&" of an added entity is not escaped again.
  for (char c : text) {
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

std::string withoutZeroMinus(std::string figure) {
  // "-0.0 %" becomes "0.0 %", while "-0.04" keeps its sign because of the 4.
  if (figure[0] == '-' && figure.find_first_of("123456789") == std::string::npos) figure.erase(0, 1);
  return figure;
}

std::string tableCell(const std::string& text, const char* cls) {
  // The text goes in unescaped, so markup in it stays markup.
  return cls ? "<td class=\"" + std::string(cls) + "\">" + text + "</td>" : "<td>" + text + "</td>";
}

std::vector<std::string> wrappedWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    // In "5.2 % more" the blank before "%" is passed over, giving "5.2 %" and "more"; doubled
    // blanks give an empty word.
    std::size_t space = text.find(' ', at);
    while (space != std::string::npos && text.compare(space + 1, 1, "%") == 0) space = text.find(' ', space + 1);
    words.push_back(text.substr(at, space == std::string::npos ? std::string::npos : space - at));
    at = space == std::string::npos ? text.size() : space + 1;
  }
  return words;
}

}  // namespace oxby::backtest
