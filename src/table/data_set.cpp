/*
 * Turns a chosen range of months from a parsed table into the text of the data files. The range is
 * checked first, then each needed field is converted and checked, and the resulting numbers are
 * formatted as file contents. Nothing here writes to disk: the caller gets pairs of file name and
 * text. Bad input ends the work with a ToolError, so no partial data set is returned.
 */
#include "table/data_set.h"

#include <charconv>
#include <cmath>
#include <string>

#include "store/data_folder.h"

namespace oxby {

namespace {

[[noreturn]] void fail(std::string message) { throw ToolError{std::move(message)}; }

std::string place(std::string_view source, int line, int column, std::string_view name) {
  return std::string(source) + " line " + std::to_string(line) + ", column " + std::to_string(column) + " (" +
         std::string(name) + ")";
}

}  // namespace

// The row lookup does not check its index, so m must lie within the table; buildDataSet makes sure
// of that before its first call.
float storedTableValue(const MonthlyTable& table, SeriesId s, MonthKey m) {
  const std::size_t k = static_cast<std::size_t>(s - 1);
  const MonthlyTable::Row& row = table.row(m);
  const std::string& text = row.fields[k];
  const std::string where = place(table.source, row.line, table.columnOf[k], seriesColumnName(s));
  if (text.empty()) fail(where + ": no value for " + monthText(m));
  double v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  // The end pointer must reach the end of the text, or "12abc" would pass as 12. The finite test
  // is needed because from_chars also accepts "inf" and "nan".
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v)) {
    fail(where + ": \"" + text + "\" is not a number");
  }
  // Stored as the program stores a value it reads: rounded to single precision.
  const float stored = static_cast<float>(v);
  // Tested after rounding, so a positive number too small for single precision, which becomes 0,
  // is refused too.
  if (!(static_cast<double>(stored) > 0.0)) fail(where + ": " + text + " is not above 0");
  if (!fitsDataFile(stored)) {
    fail(where + ": " + text + " is too large for the data files (they hold values below 1000000)");
  }
  // The files keep two decimals: a value that would be written as 0.00 comes
  // back as 0, which the program takes for a missing month.
  if (storedValueText(stored) == storedValueText(0.0f)) {
    fail(where + ": " + text + " is written as 0.00 in the data files, which is not above 0");
  }
  return stored;
}

DataSet buildDataSet(const MonthlyTable& table, MonthKey first, MonthKey last) {
  if (monthOfKey(first) != 1) {
    fail("the first month must be a January (the first line of every data file is January of the start year), not " +
         monthText(first));
  }
  if (last < first) fail("the last month " + monthText(last) + " comes before the first month " + monthText(first));
  if (first < table.firstMonth || last > table.lastMonth()) {
    fail("the months " + monthText(first) + " to " + monthText(last) + " are not all in " + table.source +
         ", which covers " + monthText(table.firstMonth) + " to " + monthText(table.lastMonth()));
  }
  const int months = last - first + 1;
  if (months > kMaxImportMonths) {
    // The earliest January that keeps the range short enough.
    MonthKey earliest = last - (kMaxImportMonths - 1);
    // For a range ending in December 2024, going back 358 months gives February 1995, so the
    // advice moves on to January 1996, as a range must start in January.
    if (monthOfKey(earliest) != 1) earliest = monthKey(yearOfKey(earliest) + 1, 1);
    fail("the months " + monthText(first) + " to " + monthText(last) + " are " + std::to_string(months) +
         "; the program keeps fewer than 360, so start in " + monthText(earliest) + " or later");
  }
  if (months < 3) {
    fail("the months " + monthText(first) + " to " + monthText(last) +
         " are too few: consumer prices and unemployment end two months earlier and need at least one");
  }

  DataSet data;
  data.startYear = yearOfKey(first);
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    // Months after a series' own end are not looked at, so an empty field there is no fault.
    const MonthKey end = last - seriesInfo(s).lagMonths;
    std::vector<float>& values = data.series[static_cast<std::size_t>(s - 1)];
    for (MonthKey m = first; m <= end; ++m) values.push_back(storedTableValue(table, s, m));
  }
  return data;
}

std::vector<std::pair<std::string, std::string>> dataSetFiles(const DataSet& data) {
  std::vector<std::pair<std::string, std::string>> files;
  // Index 0 names the start year file; the series follow from 1.
  files.emplace_back(dataFileName(0), startYearFileText(data.startYear));
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    files.emplace_back(dataFileName(s), seriesFileText(data.series[static_cast<std::size_t>(s - 1)]));
  }
  return files;
}

}  // namespace oxby
