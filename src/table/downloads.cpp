#include "table/downloads.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "store/input_file.h"
#include "table/workbook_sheet.h"

namespace oxby {

namespace {

std::string lowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigitsOf(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// Expects digits only; the callers have checked that and pass two or four of them, so the int
// cannot overflow.
int numberOf(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// Only DataSheet changes how the rows are read; the other two share the same date forms.
enum class Layout { DateValue, PriceHistory, DataSheet };

// A date of a row as one increasing number; the day is 0 for a date without one.
struct RowDate {
  MonthKey month = 0;
  int day = 0;
  // 32 is more than any day, so months cannot overlap: day 31 of one month still sorts below day 0
  // of the next.
  long order() const { return static_cast<long>(month) * 32 + day; }
};

// The month must be 1 to 12, as it indexes the table. February has 29 days in 2000 but 28 in 1900.
int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<RowDate> monthOnly(std::string_view year, std::string_view month) {
  if (year.size() != 4 || !allDigitsOf(year) || !allDigitsOf(month)) return std::nullopt;
  const int y = numberOf(year);
  // January arrives as "01", so a lone "1" can only be October with its zero lost. Any other
  // single digit becomes 0 and fails the range check below.
  const int m = month == "1" ? 10 : (month.size() == 2 ? numberOf(month) : 0);
  if (y < 1 || m < 1 || m > 12) return std::nullopt;
  return RowDate{monthKey(y, m), 0};
}

// The month of a date the sheet holds as a number whose two decimals are the month,
// written with more digits than two where the number is not exact (2025.0999999999999
// is October).
std::optional<RowDate> sheetNumberMonth(std::string_view year, std::string_view fraction) {
  if (fraction.size() <= 2 || !allDigitsOf(fraction)) return std::nullopt;
  double hundredths = 0;
  const std::string text = "0." + std::string(fraction);
  std::from_chars(text.data(), text.data() + text.size(), hundredths);
  hundredths *= 100;
  const double month = std::round(hundredths);
  if (std::fabs(hundredths - month) > 1e-6) return std::nullopt;
  return monthOnly(year, month < 10 ? "0" + std::to_string(static_cast<int>(month)) : std::to_string(static_cast<int>(month)));
}

// YYYY-MM-DD or YYYY-MM; in the data sheet YYYY.MM (or YYYY.1 for October, as the
// sheet holds the month as a number).
std::optional<RowDate> parseRowDate(std::string_view text, Layout layout) {
  if (layout == Layout::DataSheet) {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) return std::nullopt;
    if (std::optional<RowDate> date = sheetNumberMonth(text.substr(0, point), text.substr(point + 1))) return date;
    return monthOnly(text.substr(0, point), text.substr(point + 1));
  }
  if (text.size() == 7 && text[4] == '-') return monthOnly(text.substr(0, 4), text.substr(5, 2));
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !allDigitsOf(text.substr(8, 2))) return std::nullopt;
  std::optional<RowDate> date = monthOnly(text.substr(0, 4), text.substr(5, 2));
  if (!date) return std::nullopt;
  const int day = numberOf(text.substr(8, 2));
  if (day < 1 || day > daysIn(yearOfKey(date->month), monthOfKey(date->month))) return std::nullopt;
  date->day = day;
  return date;
}

bool isNoValue(std::string_view text) { return text.empty() || text == "." || lowerText(text) == "na"; }

// Digits with at most one point and at least one digit, an optional minus first.
bool isDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  // Without this flag "", "-" and "." would pass as numbers; "5." and ".5" do pass.
  bool digit = false;
  bool point = false;
  for (char c : text) {
    if (isDigit(c)) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// Needs text that isDecimal accepted, so it is not empty. One digit other than 0 is enough:
// "0.001" is above zero, "0.00" is not.
bool isAboveZero(std::string_view text) {
  if (text.front() == '-') return false;
  for (char c : text) {
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

std::optional<Layout> knownLayout(const std::vector<std::string>& header) {
  auto has = [&](std::string_view name) {
    for (std::size_t i = 1; i < header.size(); ++i) {
      if (lowerText(header[i]) == name) return true;
    }
    return false;
  };
  // Asked first, so that a sheet which also has a Close column keeps its YYYY.MM dates.
  if (!header.empty() && lowerText(header[0]) == "date" && has("p") && has("d") && has("e")) return Layout::DataSheet;
  if (header.size() == 2) return Layout::DateValue;
  if (header.size() > 2 && has("close")) return Layout::PriceHistory;
  return std::nullopt;
}

// A first row that is already data: a date and a value (or a month without one).
bool isHeaderlessRow(const std::vector<std::string>& fields) {
  return fields.size() == 2 && parseRowDate(fields[0], Layout::DateValue) &&
         (isNoValue(fields[1]) || isDecimal(fields[1]));
}

// A row of nothing but commas, as spreadsheets write below their data, is blank.
bool isBlankRow(const std::vector<std::string>& fields) {
  for (const std::string& field : fields) {
    if (!field.empty()) return false;
  }
  return true;
}

// The columns asked for: in a file of a date and a value, its value whatever its
// header calls it; otherwise each by its header name, letter case aside.
std::vector<int> columnsOf(const std::vector<std::string>& header, Layout layout, const std::vector<std::string>& names,
                           std::string_view file, int line) {
  std::vector<int> columns;
  for (const std::string& name : names) {
    int found = layout == Layout::DateValue ? 2 : 0;
    for (std::size_t i = 1; found == 0 && i < header.size(); ++i) {
      if (lowerText(header[i]) == lowerText(name)) found = static_cast<int>(i) + 1;
    }
    if (found == 0) {
      std::string have;
      for (std::size_t i = 1; i < header.size(); ++i) {
        if (!header[i].empty()) have += (have.empty() ? "" : ", ") + header[i];
      }
      MissingDownloadColumn missing;
      missing.message = std::string(file) + ":" + std::to_string(line) + ":1: no column \"" + name +
                        "\" (the columns after the date are " + have + ")";
      missing.line = line;
      missing.column = name;
      missing.columns = have;
      throw missing;
    }
    columns.push_back(found);
  }
  return columns;
}

// A row too short for the column is refused, while a field that is there but holds no value
// becomes an empty cell that keeps its place. The column in a message is the number of the field,
// not of a character.
DownloadCell cellOf(const std::vector<std::string>& fields, int column, std::string_view file, int line) {
  if (column > static_cast<int>(fields.size())) {
    refuseAt(file, line, column, "missing (the row has only " + std::to_string(fields.size()) + " columns)");
  }
  const std::string& text = fields[static_cast<std::size_t>(column - 1)];
  // Must come before the number check, which would refuse "." and "NA".
  if (isNoValue(text)) return {"", line, column};
  if (!isDecimal(text)) refuseAt(file, line, column, "\"" + text + "\" is not a number");
  if (!isAboveZero(text)) refuseAt(file, line, column, text + " is not above 0");
  return {text, line, column};
}

}  // namespace

BoundedLines::BoundedLines(const std::string& path) {
  InputFile in = readInputFile(path);
  if (!in.ok()) throw ToolError{"cannot read " + path + ": " + in.error};
  bytes_ = std::move(in.bytes);
}

bool BoundedLines::next(std::string& line) {
  if (at_ == bytes_.size()) return false;
  // Without a further line feed find gives npos, which min cuts to the size, so a last line
  // without a line end is still returned.
  const std::size_t end = std::min(bytes_.find('\n', at_), bytes_.size());
  line.assign(bytes_, at_, end - at_);
  // Capped at the size because the end test above compares for equality.
  at_ = std::min(end + 1, bytes_.size());
  ++line_;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A byte order mark left in place would become part of the first header name, and "Date" would
  // not be recognised.
  if (line_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  return true;
}

void refuseAt(std::string_view file, int line, int column, const std::string& what) {
  throw ToolError{std::string(file) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what};
}

std::vector<std::string> splitDownloadFields(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    // One step past the end a comma is supplied, which closes the last field; an empty line thus
    // gives one empty field.
    const char c = i < line.size() ? line[i] : ',';
    if (quoted) {
      // A doubled quote inside quotes stands for one: "b,""c""" is the single field b,"c".
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"' && trimField(field).empty()) {
      // Drops the blanks before the opening quote. A quote after other text is kept as an ordinary
      // character.
      field.clear();
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back(trimField(field));
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  return fields;
}

namespace {

// The rows of a download: the lines of a CSV file, or the cells of the sheet
// "Data" of a workbook, each with its line (or row) number.
struct Row {
  int line = 0;
  std::vector<std::string> fields;
};

std::vector<Row> downloadRows(const std::string& path, std::string_view file, bool workbook) {
  std::vector<Row> rows;
  if (workbook) {
    int line = 0;
    for (std::vector<std::string>& cells : workbookSheetRows(path, file, "Data")) rows.push_back({++line, std::move(cells)});
    return rows;
  }
  BoundedLines lines(path);
  std::string text;
  while (lines.next(text)) rows.push_back({lines.lineNumber(), splitDownloadFields(text)});
  return rows;
}

// The header: the first row that is not blank, or, in the data sheet saved whole
// from the spreadsheet, the row of column names below its title rows. A file of a
// date and a value may have no header at all. Returns the first data row.
std::size_t readHeader(const std::vector<Row>& rows, std::string_view file, DownloadColumns& out, Layout& layout,
                       std::size_t& headerFields) {
  int firstLine = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& fields = rows[i].fields;
    if (isBlankRow(fields)) continue;
    if (firstLine == 0 && isHeaderlessRow(fields)) {
      layout = Layout::DateValue;
      out.columnNumbers = columnsOf(fields, layout, out.names, file, rows[i].line);
      headerFields = fields.size();
      return i;
    }
    const std::optional<Layout> known = knownLayout(fields);
    if (known && (firstLine == 0 || *known == Layout::DataSheet)) {
      layout = *known;
      out.columnNumbers = columnsOf(fields, layout, out.names, file, rows[i].line);
      headerFields = fields.size();
      return i + 1;
    }
    if (firstLine == 0) firstLine = rows[i].line;
  }
  if (firstLine == 0) refuseAt(file, 1, 1, "the file is empty");
  refuseAt(file, firstLine, 1,
           "unknown layout: expected a date and a value, a price history with a Close column, or the stock-market "
           "data sheet with Date, P, D and E");
}

RowDate readRowDate(const std::vector<std::string>& fields, Layout layout, const std::optional<RowDate>& previous,
                    std::string_view file, int line) {
  // The first field exists here, since a row without fields counts as blank and the caller has
  // skipped it.
  const std::optional<RowDate> date = parseRowDate(fields[0], layout);
  if (!date) {
    refuseAt(file, line, 1,
             "\"" + fields[0] + "\" is not a date (" +
                 (layout == Layout::DataSheet ? "YYYY.MM" : "YYYY-MM-DD or YYYY-MM") + ")");
  }
  if (previous && date->order() == previous->order()) refuseAt(file, line, 1, fields[0] + " is repeated");
  // A bare month has day 0, so 2020-03 following 2020-03-15 is refused here too.
  if (previous && date->order() < previous->order()) {
    refuseAt(file, line, 1, fields[0] + " comes after a later date; the rows must run in date order");
  }
  return *date;
}

bool allEmpty(const std::vector<DownloadCell>& cells) {
  for (const DownloadCell& cell : cells) {
    if (!cell.text.empty()) return false;
  }
  return true;
}

// A workbook's notes below its data: the rows after the last one dated, where the
// date cell holds words or nothing.
bool isNoteBelowSheet(const std::vector<std::string>& fields, Layout layout, bool workbook) {
  return workbook && layout == Layout::DataSheet && !parseRowDate(fields[0], layout) &&
         !(!fields[0].empty() && isDecimal(fields[0]));
}

}  // namespace

DownloadColumns readDownloadColumns(const std::string& path, std::string_view shownName,
                                    const std::vector<std::string>& names, bool monthEnd) {
  const std::string file(shownName);
  const bool workbook = isWorkbookFile(path);
  const std::vector<Row> rows = downloadRows(path, file, workbook);
  DownloadColumns out;
  out.file = file;
  out.names = names;
  std::size_t headerFields = 0;
  Layout layout = Layout::DateValue;
  std::optional<RowDate> previous;
  for (std::size_t i = readHeader(rows, file, out, layout, headerFields); i < rows.size(); ++i) {
    const int line = rows[i].line;
    const std::vector<std::string>& fields = rows[i].fields;
    if (isBlankRow(fields)) continue;
    if (isNoteBelowSheet(fields, layout, workbook)) break;
    // Columns are found by their header names, so a field too many (a value with a
    // comma in it, a line joined from two) would move the values after it.
    if (fields.size() > headerFields) {
      refuseAt(file, line, static_cast<int>(headerFields) + 1,
               "the row has " + std::to_string(fields.size()) + " fields and the header " +
                   std::to_string(headerFields) + "; a field too many moves the values after it to other columns");
    }
    const RowDate date = readRowDate(fields, layout, previous, file, line);
    if (!monthEnd && !out.months.empty() && out.months.rbegin()->first == date.month) {
      refuseAt(file, line, 1,
               fields[0] + " is a second row for " + monthText(date.month) +
                   "; a file of daily closes is read with month-end");
    }
    std::vector<DownloadCell> cells;
    for (int column : out.columnNumbers) cells.push_back(cellOf(fields, column, file, line));
    previous = date;
    // A day without a close (a holiday in a file of every weekday) leaves the
    // month's close to the day before.
    if (monthEnd && allEmpty(cells)) continue;
    out.months[date.month] = std::move(cells);
  }
  // A daily file made before its last month ended holds only part of that month.
  if (monthEnd && previous && previous->day != 0 &&
      previous->day != daysIn(yearOfKey(previous->month), monthOfKey(previous->month))) {
    out.months.erase(previous->month);
  }
  return out;
}

std::string roundedToCents(std::string_view text) {
  if (!isDecimal(text) || text.front() == '-') return "";
  const std::size_t point = text.find('.');
  std::string whole(text.substr(0, point));
  std::string fraction(point == std::string_view::npos ? "" : text.substr(point + 1));
  // Padded to three places so that the rounding digit can be read: "8" becomes "800". Longer
  // fractions are not cut here.
  fraction.resize(std::max<std::size_t>(fraction.size(), 3), '0');
  std::string digits = (whole.empty() ? "0" : whole) + fraction.substr(0, 2);
  if (fraction[2] >= '5') {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    // Every digit was a 9 and is now 0, so the number grows by one: "9.996" goes from 999 to 000
    // to 1000 and comes out as "10.00".
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  // Strips leading zeros but leaves three digits, one for the whole part and two for the cents:
  // 00725 becomes 725, while 005 stays and gives "0.05".
  std::size_t lead = 0;
  while (lead + 3 < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

}  // namespace oxby
