#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace oxby {

// An item of a laid-out line: a number or a text.
using FormatItem = std::variant<double, std::string>;

// Where a format string raises RunTimeError 13 (the fatal error report shows it).
inline constexpr int kLocNumberAtTextField = 711;
inline constexpr int kLocTextAtNumericField = 712;

// A format string being applied to items one after another, such as
// "& ####   ######.##". Raises RunTimeError 13 for an item of the wrong kind.
//
// Each item's piece is the literal text up to its field, the field, and the literal
// text up to the next field; after the last field the string starts over. A format
// string with no field at all gives its text followed by the item in plain form.
class FormatString {
 public:
  explicit FormatString(std::string text);
  std::string formatNumber(double v);
  std::string formatText(std::string_view text);
  std::string formatItem(const FormatItem& item);

 private:
  std::string text_;
  std::size_t position_ = 0;
};

// The pieces of one line, one per item, in order.
std::vector<std::string> formatPieces(std::string_view format, const std::vector<FormatItem>& items);
// The whole line: the pieces joined.
std::string formatLine(std::string_view format, const std::vector<FormatItem>& items);

}  // namespace oxby
