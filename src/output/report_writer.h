#pragma once

#include <string_view>
#include <vector>

#include "console/format_string.h"

namespace oxby {

struct AppState;

// Writes report lines to the screen and, when the copy is on, the same items to the
// report channel: the screen first, then the channel. A text item is printed as it
// stands, a number item in the plain number format.
class ReportWriter {
 public:
  explicit ReportWriter(AppState& state) : state_(state) {}

  void line(const std::vector<FormatItem>& items);
  void formattedLine(std::string_view format, const std::vector<FormatItem>& items);
  void screenLine(const std::vector<FormatItem>& items);
  void screenFormattedLine(std::string_view format, const std::vector<FormatItem>& items);
  void copyLine(const std::vector<FormatItem>& items);
  void copyFormattedLine(std::string_view format, const std::vector<FormatItem>& items);
  // A form-feed line on the report channel when the copy is on, ending the page.
  void endPage();

 private:
  void toScreen(const std::vector<FormatItem>& pieces);
  void toCopy(const std::vector<FormatItem>& pieces);
  AppState& state_;
};

}  // namespace oxby
