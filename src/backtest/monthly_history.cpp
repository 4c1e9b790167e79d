/*
 * Turns monthly figures on disk into one MonthlyHistory, either from a folder holding a start-year
 * file and one file per series, or from a single CSV table. loadHistory picks the reader by what
 * the path is. Both readers split the raw bytes into views, check each value and stop at the first
 * bad one, leaving its place in the load's error, so callers must look at the error before using a
 * history that may be half filled. The folder reader demands matching lengths, while the table
 * reader cuts the series back to the months that are complete and says so in the note.
 */
#include "backtest/monthly_history.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "console/number_text.h"
#include "shell/month_calendar.h"

namespace oxby::backtest {

namespace {

// The lagged series end this many months before the market series.
constexpr int kLag = 2;

// A yes-or-no test only: callers then subtract kLag, not the series' own lagMonths, so both must
// agree on two months.
bool lagged(SeriesId s) { return seriesInfo(s).lagMonths > 0; }

// The carriage return is stripped at the back only, which is what lets files with CR LF line ends
// read like those with LF, since splitLines cuts at the line feed alone. The result is a view into
// the caller's text.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Leaves bytes untouched when it fails. An empty file succeeds with empty bytes, because copying
// nothing sets the fail bit of buffer and not a state of in that is tested here.
bool readWhole(const std::filesystem::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  bytes = buffer.str();
  return true;
}

// Lines of a text file; a final line end does not start another line.
std::vector<std::string_view> splitLines(std::string_view bytes) {
  // The views point into the caller's bytes, which must stay alive and unchanged while they are in
  // use. An empty line in the middle is kept, so index i is still line i + 1 in messages.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A whole field holding one number in the program's number syntax.
bool parseWholeNumber(std::string_view field, double& value) {
  if (field.empty()) return false;
  const std::string text(field);
  NumberPrefix p = parseNumberPrefix(text);
  // A prefix that stops short means text follows the number, as in "12x", and the field is
  // refused.
  if (p.used != text.size()) return false;
  value = p.value;
  return std::isfinite(value);
}

std::string numberQuote(std::string_view field) { return "\"" + std::string(field) + "\""; }

std::string folderError(const std::filesystem::path& folder, std::string_view what) {
  return "data folder " + folder.string() + ": " + std::string(what);
}

}  // namespace

// The same YYYY-MM form that the CSV reader takes for its month column.
std::string MonthlyHistory::label(int k) const {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d", yearOf(k), monthOf(k));
  return text;
}

std::string MonthlyHistory::longLabel(int k) const {
  return std::string(kMonthNames[static_cast<std::size_t>(monthOf(k))]) + " " + std::to_string(yearOf(k));
}

HistoryLoad loadDataFolder(const std::filesystem::path& folder) {
  HistoryLoad load;
  MonthlyHistory& h = load.history;
  std::error_code ec;
  // The error_code form does not throw; a path that cannot be examined counts as no folder.
  if (!std::filesystem::is_directory(folder, ec)) {
    load.error = folderError(folder, "not a folder that can be read");
    return load;
  }
  std::string bytes;
  const std::filesystem::path yearFile = folder / std::string(kStartYearFileName);
  if (!readWhole(yearFile, bytes)) {
    load.error = folderError(folder, "cannot read the start-year file ISTYR");
    return load;
  }
  // Only the first number counts, as when the program starts.
  NumberPrefix year = parseNumberPrefix(std::string(trim(bytes)));
  const std::int16_t whole = toWholeNumber(year.value);
  // Refuses text with no number at its start, a value outside the 16-bit range and years below
  // 1000.
  if (year.used == 0 || whole == kWholeNumberOutOfRange || whole < 1000) {
    load.error = folderError(folder, "ISTYR does not hold a start year");
    return load;
  }
  // The series files carry no dates, so their first value is taken as January of the start year.
  h.firstYear = whole;
  h.firstMonth = 1;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const std::string name(seriesInfo(s).fileName);
    if (!readWhole(folder / name, bytes)) {
      load.error = folderError(folder, "cannot read the series file " + name);
      return load;
    }
    // The lines are views into bytes, which the next series overwrites; the values must be copied
    // out before the loop goes round.
    std::vector<std::string_view> lines = splitLines(bytes);
    std::vector<float>& values = h.of(s);
    values.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view field = trim(lines[i]);
      double v = 0;
      // An empty field fails here too, so a blank line is an error even at the end of a series
      // file, unlike in the CSV reader.
      if (!parseWholeNumber(field, v) || !(v > 0)) {
        load.error = folderError(folder, name + " line " + std::to_string(i + 1) + ": " + numberQuote(field) +
                                             " is not a positive number");
        return load;
      }
      values.push_back(static_cast<float>(v));
    }
  }
  const int n = h.length();
  for (SeriesId s = 2; s <= kSeriesCount; ++s) {
    // With 1200 months of SP500, a lagged series must hold exactly 1198 values and the others
    // 1200.
    const int expected = lagged(s) ? n - kLag : n;
    if (static_cast<int>(h.of(s).size()) != expected) {
      load.error = folderError(folder, "the files do not end on matching months (" + std::string(seriesInfo(s).fileName) +
                                           " holds " + std::to_string(h.of(s).size()) + " values, SP500 " +
                                           std::to_string(n) + "; consumer prices and unemployment hold two fewer)");
      return load;
    }
  }
  return load;
}

namespace {

// Column 0 is the month and column s is series s. The reader relies on that to find a series'
// field and to name its column in messages, so the order must follow the series numbers.
constexpr std::string_view kCsvHeader = "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem";

// Gives at least one field, and a comma at the end of the line gives a last empty one: "a,b,"
// makes three. That is how a missing last value keeps its place.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t end = line.find(',', start);
    if (end == std::string_view::npos) {
      fields.push_back(trim(line.substr(start)));
      return fields;
    }
    fields.push_back(trim(line.substr(start, end - start)));
    start = end + 1;
  }
}

bool parseMonth(std::string_view text, int& year, int& month) {
  if (text.size() != 7 || text[4] != '-') return false;
  auto digits = [&](std::size_t from, std::size_t count, int& out) {
    const char* first = text.data() + from;
    auto [ptr, err] = std::from_chars(first, first + count, out);
    // The number must fill its whole stretch; "2020-1x" is refused because reading stops at the x.
    return err == std::errc() && ptr == first + count;
  };
  return digits(0, 4, year) && digits(5, 2, month) && month >= 1 && month <= 12;
}

}  // namespace

HistoryLoad loadMonthlyCsv(const std::filesystem::path& file) {
  HistoryLoad load;
  MonthlyHistory& h = load.history;
  h.fromTable = true;
  const std::string where = "CSV file " + file.string();
  std::string bytes;
  if (!readWhole(file, bytes)) {
    load.error = where + ": cannot be read";
    return load;
  }
  std::vector<std::string_view> lines = splitLines(bytes);
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  if (lines.empty() || trim(lines[0]) != kCsvHeader) {
    load.error = where + ": the first line must be the header " + std::string(kCsvHeader);
    return load;
  }
  // Values as read, with the rows' gaps, before the end of the complete part is known.
  std::array<std::vector<float>, kSeriesCount> raw;
  // Runs parallel to raw. A blank cell still pushes a 0 there and false here, so that an index
  // means the same month in every series.
  std::array<std::vector<bool>, kSeriesCount> present;
  int previous = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string rowName = where + " line " + std::to_string(i + 1);
    std::vector<std::string_view> fields = splitFields(lines[i]);
    if (fields.size() != 9) {
      load.error = rowName + ": expected 9 fields, found " + std::to_string(fields.size());
      return load;
    }
    int year = 0;
    int month = 0;
    if (!parseMonth(fields[0], year, month)) {
      load.error = rowName + ": " + numberQuote(fields[0]) + " is not a month written YYYY-MM";
      return load;
    }
    // Counts months across year ends: 1999-12 gives 23999 and 2000-01 gives 24000. A repeated,
    // skipped or earlier month therefore fails the one test below.
    const int ordinal = year * 12 + month - 1;
    if (i == 1) {
      h.firstYear = year;
      h.firstMonth = month;
    } else if (ordinal != previous + 1) {
      load.error = rowName + ": month " + std::string(fields[0]) + " does not follow the month before it";
      return load;
    }
    previous = ordinal;
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      const std::string_view field = fields[static_cast<std::size_t>(s)];
      double v = 0;
      // A blank is no error at this point; whether it costs months is settled once all rows are
      // read.
      const bool given = !field.empty();
      if (given) {
        const char* first = field.data();
        auto [ptr, err] = std::from_chars(first, first + field.size(), v);
        if (err != std::errc() || ptr != first + field.size() || !std::isfinite(v) || !(v > 0)) {
          load.error = rowName + ": " + numberQuote(field) + " in column " + std::string(splitFields(kCsvHeader)[static_cast<std::size_t>(s)]) +
                       " is not a positive number";
          return load;
        }
      }
      raw[static_cast<std::size_t>(s - 1)].push_back(static_cast<float>(v));
      present[static_cast<std::size_t>(s - 1)].push_back(given);
    }
  }
  // The last month E such that every market series is complete to E and the lagged
  // ones to E - 2.
  const int rows = static_cast<int>(lines.size()) - 1;
  // With 100 rows and consumer prices complete for 97, the lag allows 97 + 2 = 99 months, so end
  // becomes 99 if no other series stops sooner. Only the run of values before a series' first gap
  // counts; later ones are dropped.
  int end = rows;  // months kept
  SeriesId limiting = 0;
  int gapAt = -1;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const auto& p = present[static_cast<std::size_t>(s - 1)];
    int complete = 0;
    while (complete < rows && p[static_cast<std::size_t>(complete)]) ++complete;
    const int months = lagged(s) ? complete + kLag : complete;
    // On a tie the earlier series stays the one named in the note.
    if (months < end) {
      end = months;
      limiting = s;
      gapAt = complete;
    }
  }
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    auto& values = raw[static_cast<std::size_t>(s - 1)];
    // This only shortens: end never exceeds what a series' complete run allows, so the zeros
    // standing for blanks do not reach the history. The floor of 0 covers an end below the lag.
    values.resize(static_cast<std::size_t>(std::max(0, lagged(s) ? end - kLag : end)));
    h.of(s) = std::move(values);
  }
  // For a lagged series the gap named can lie before the last month kept, as the lag permits.
  if (end < rows && limiting != 0) {
    load.note = "months after " + (end > 0 ? h.label(end - 1) : std::string("the start")) + " left out: " +
                std::string(splitFields(kCsvHeader)[static_cast<std::size_t>(limiting)]) + " has no value for " +
                h.label(gapAt);
  }
  return load;
}

// The folder test comes first; anything else that exists is read as a CSV table, whatever its
// extension.
HistoryLoad loadHistory(const std::filesystem::path& source) {
  std::error_code ec;
  if (std::filesystem::is_directory(source, ec)) return loadDataFolder(source);
  if (!std::filesystem::exists(source, ec)) {
    HistoryLoad load;
    load.error = source.string() + ": no such data folder or CSV file";
    return load;
  }
  return loadMonthlyCsv(source);
}

}  // namespace oxby::backtest
