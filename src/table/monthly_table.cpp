/*
 * Turns CSV text of monthly values into a MonthlyTable and converts months between text and a
 * running number. The text is read once, line by line: the first line that is not blank fixes the
 * column of the month and of each series, and each later one becomes a row once its month is found
 * to follow the row before. That check is what lets the table find a month by its distance from
 * firstMonth. Faults are thrown as ToolError.
 */
#include "table/monthly_table.h"

#include <cstdio>
#include <string>

#include "store/input_file.h"

namespace oxby {

namespace {

constexpr std::string_view kMonthColumn = "month";

// The fields are views into `line`, so they last only as long as the text behind it. Quotes have
// no special meaning, and empty fields are kept: "a,,b" gives three fields and "a," gives two.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(trimField(line.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string place(std::string_view source, int line) {
  return std::string(source) + " line " + std::to_string(line);
}

std::string place(std::string_view source, int line, int column, std::string_view name) {
  return place(source, line) + ", column " + std::to_string(column) + " (" + std::string(name) + ")";
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

[[noreturn]] void fail(std::string message) { throw ToolError{std::move(message)}; }

// A fault of the table at `line`, with the field at fault.
[[noreturn]] void failAt(std::string message, TableFault fault, int line, std::string_view field, int fieldCount = 0) {
  throw ToolError{std::move(message), fault, line, std::string(field), fieldCount};
}

}  // namespace

std::string_view trimField(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// 2020-03 is 2020 * 12 + 2 = 24242; dividing by 12 gives back 2020, and the remainder 2 gives
// month 3. December plus one is thus January of the next year.
MonthKey monthKey(int year, int month) { return year * 12 + (month - 1); }
int yearOfKey(MonthKey m) { return m / 12; }
int monthOfKey(MonthKey m) { return m % 12 + 1; }

MonthKey parseMonth(std::string_view text, std::string_view what) {
  text = trimField(text);
  // The length and the digits are checked first, so std::stoi sees two or four digits and cannot
  // throw; "2020-3" is refused. Month 13 or year 0000 gets past this line and falls through to the
  // failure below.
  if (text.size() == 7 && text[4] == '-' && allDigits(text.substr(0, 4)) && allDigits(text.substr(5, 2))) {
    const int year = std::stoi(std::string(text.substr(0, 4)));
    const int month = std::stoi(std::string(text.substr(5, 2)));
    if (year >= 1 && month >= 1 && month <= 12) return monthKey(year, month);
  }
  fail(std::string(what) + ": \"" + std::string(text) + "\" is not a month (YYYY-MM)");
}

std::string seriesColumnName(SeriesId s) { return lower(seriesInfo(s).fileName); }

std::string monthText(MonthKey m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", yearOfKey(m), monthOfKey(m));
  return buf;
}

MonthlyTable parseMonthlyTable(std::string_view text, std::string_view source) {
  MonthlyTable table;
  table.source = std::string(source);
  int monthColumn = 0;
  int headerFields = 0;
  bool haveHeader = false;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    // Blank lines are skipped only after they are counted, so messages name the line's true place
    // in the file.
    if (trimField(line).empty()) continue;
    const std::vector<std::string_view> fields = splitFields(line);

    if (!haveHeader) {
      haveHeader = true;
      headerFields = static_cast<int>(fields.size());
      // Looks on after a match, so a column named twice is refused rather than one of the two
      // being picked. Columns count from 1, which leaves 0 for not found.
      auto find = [&](std::string_view name) {
        int found = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
          if (lower(fields[i]) != name) continue;
          if (found != 0) fail(place(source, lineNumber) + ": column \"" + std::string(name) + "\" appears twice");
          found = static_cast<int>(i) + 1;
        }
        if (found == 0) fail(place(source, lineNumber) + ": the header has no column \"" + std::string(name) + "\"");
        return found;
      };
      monthColumn = find(kMonthColumn);
      for (SeriesId s = 1; s <= kSeriesCount; ++s) table.columnOf[static_cast<std::size_t>(s - 1)] = find(seriesColumnName(s));
      continue;
    }

    const int fieldCount = static_cast<int>(fields.size());
    if (fieldCount > headerFields) {
      failAt(place(source, lineNumber) + ", column " + std::to_string(headerFields + 1) + ": the row has " +
                 std::to_string(fieldCount) + " fields and the header " + std::to_string(headerFields) +
                 "; a field too many moves the values after it to other columns",
             TableFault::LongRow, lineNumber, fields[static_cast<std::size_t>(headerFields)], fieldCount);
    }
    // A row may be shorter than the header as long as the columns read from it are there, so a
    // missing extra column at the end passes.
    auto field = [&](int column, std::string_view name) {
      if (column > fieldCount) {
        failAt(place(source, lineNumber, column, name) + ": missing (the row has only " + std::to_string(fieldCount) +
                   " columns)",
               TableFault::ShortRow, lineNumber, {}, fieldCount);
      }
      return fields[static_cast<std::size_t>(column - 1)];
    };
    const std::string_view monthField = field(monthColumn, kMonthColumn);
    const std::string monthPlace = place(source, lineNumber, monthColumn, kMonthColumn);
    MonthKey month = 0;
    try {
      month = parseMonth(monthField, monthPlace);
    } catch (ToolError& error) {
      failAt(std::move(error.message), TableFault::NotAMonth, lineNumber, monthField);
    }
    if (table.rows.empty()) {
      table.firstMonth = month;
    } else {
      // lastMonth() comes from the number of rows, so this must run before the row is added. With
      // rows for 2020-01 and 2020-02 the next must be 2020-03: 2020-05 leaves a hole, and a second
      // 2020-02 is refused as out of order.
      const MonthKey expected = table.lastMonth() + 1;
      if (month > expected) {
        failAt(monthPlace + ": " + monthText(month) + " follows " + monthText(expected - 1) + "; the months from " +
                   monthText(expected) + " are missing",
               TableFault::MonthOutOfStep, lineNumber, monthField);
      }
      if (month < expected) {
        failAt(monthPlace + ": " + monthText(month) + " comes after " + monthText(expected - 1) +
                   "; the months must run in order, one row each",
               TableFault::MonthOutOfStep, lineNumber, monthField);
      }
    }
    MonthlyTable::Row row;
    row.line = lineNumber;
    row.fieldCount = fieldCount;
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      const std::size_t k = static_cast<std::size_t>(s - 1);
      // Copied out of the view, since the table may outlive the text it was parsed from. An empty
      // field stays empty, and whether the others are numbers is not checked here.
      row.fields[k] = std::string(field(table.columnOf[k], seriesColumnName(s)));
    }
    table.rows.push_back(std::move(row));
  }
  if (!haveHeader) fail(std::string(source) + ": the file is empty");
  // Without a row lastMonth() would be the month before firstMonth, so a table returned from here
  // holds at least one.
  if (table.rows.empty()) {
    throw ToolError{std::string(source) + ": the table holds no months", TableFault::NoMonths};
  }
  return table;
}

MonthlyTable readMonthlyTableFile(const std::filesystem::path& path) {
  const InputFile in = readInputFile(path);
  if (!in.ok()) fail("cannot read " + path.string() + ": " + in.error);
  return parseMonthlyTable(in.bytes, path.string());
}

}  // namespace oxby
