#include "console/format_string.h"

namespace oxby {

// Placeholder until the format strings are built.
FormatString::FormatString(std::string text) : text_(std::move(text)) {}
std::string FormatString::formatNumber(double v) { return std::to_string(v); }
std::string FormatString::formatText(std::string_view text) { return std::string(text); }
std::string FormatString::formatItem(const FormatItem& item) {
  if (const double* d = std::get_if<double>(&item)) return formatNumber(*d);
  return formatText(std::get<std::string>(item));
}

std::vector<std::string> formatPieces(std::string_view format, const std::vector<FormatItem>& items) {
  FormatString f{std::string(format)};
  std::vector<std::string> out;
  for (const FormatItem& item : items) out.push_back(f.formatItem(item));
  return out;
}

std::string formatLine(std::string_view format, const std::vector<FormatItem>& items) {
  std::string line;
  for (const std::string& piece : formatPieces(format, items)) line += piece;
  return line;
}

}  // namespace oxby
