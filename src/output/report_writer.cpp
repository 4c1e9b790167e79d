/*
 * Sends report lines to the screen, the report channel or both. Each public call comes down to
 * toScreen, toCopy or both, which write the items in order and then end the line. Formatted calls
 * first pass through piecesOf. copyOn is read from the shared state at each copy, so a new
 * destination takes effect at the next line.
 */
#include "output/report_writer.h"

#include "console/number_text.h"
#include "model/app_state.h"

namespace oxby {

namespace {

// Wraps the formatted pieces as text items so that toScreen and toCopy can treat them like a plain
// line; numbers are already text here and skip the plain number format.
std::vector<FormatItem> piecesOf(std::string_view format, const std::vector<FormatItem>& items) {
  std::vector<FormatItem> pieces;
  for (std::string& piece : formatPieces(format, items)) pieces.emplace_back(std::move(piece));
  return pieces;
}

}  // namespace

void ReportWriter::toScreen(const std::vector<FormatItem>& pieces) {
  Console& console = state_.console;
  for (const FormatItem& item : pieces) {
    if (const double* v = std::get_if<double>(&item)) {
      console.printNumber(*v);
    } else {
      console.printText(std::get<std::string>(item));
    }
  }
  console.endLine();
}

void ReportWriter::toCopy(const std::vector<FormatItem>& pieces) {
  // The channel is only sure to be open while copyOn is true, so this test must come before any
  // write.
  if (!state_.output.copyOn) return;
  ChannelTable& channels = state_.channels;
  for (const FormatItem& item : pieces) {
    if (const double* v = std::get_if<double>(&item)) {
      channels.writeNumber(ChannelTable::kReportChannel, *v);
    } else {
      channels.writeText(ChannelTable::kReportChannel, std::get<std::string>(item));
    }
  }
  channels.endLine(ChannelTable::kReportChannel);
}

void ReportWriter::line(const std::vector<FormatItem>& items) {
  toScreen(items);
  toCopy(items);
}

void ReportWriter::formattedLine(std::string_view format, const std::vector<FormatItem>& items) {
  // The format is worked out once, so screen and copy get identical pieces.
  line(piecesOf(format, items));
}

void ReportWriter::screenLine(const std::vector<FormatItem>& items) { toScreen(items); }

void ReportWriter::screenFormattedLine(std::string_view format, const std::vector<FormatItem>& items) {
  toScreen(piecesOf(format, items));
}

void ReportWriter::copyLine(const std::vector<FormatItem>& items) { toCopy(items); }

void ReportWriter::copyFormattedLine(std::string_view format, const std::vector<FormatItem>& items) {
  // toCopy tests copyOn as well; testing it here saves formatting a line that would go nowhere.
  if (state_.output.copyOn) toCopy(piecesOf(format, items));
}

void ReportWriter::endPage() { toCopy({std::string("\f")}); }

}  // namespace oxby
