#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace oxby {

// An item of a laid-out line: a number or a text.
using FormatItem = std::variant<double, std::string>;

// A format string being applied to items one after another, such as
// "& ####   ######.##". Raises RunTimeError 13 for an item of the wrong kind.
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
