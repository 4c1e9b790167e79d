#include "backtest/run/monthly_history.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "console/file_system.h"
#include "console/format_string.h"
#include "console/number_text.h"
#include "model/month_calendar.h"
#include "store/data_folder.h"
#include "store/input_file.h"
#include "model/app_state.h"
#include "table/monthly_table.h"
#include "table/folder_reader.h"
#include "table/table_gaps.h"

namespace oxby::backtest {

namespace {

// The months a series ends before the market series: consumer prices and
// unemployment come out late.
int lagOf(SeriesId s) { return seriesInfo(s).lagMonths; }

// The whole file, or false with the reason in `error`.
bool readWhole(const std::filesystem::path& file, std::string& bytes, std::string& error) {
  InputFile in = readInputFile(file);
  error = in.error;
  bytes = std::move(in.bytes);
  return in.ok();
}

// A whole field holding one value as the program reads it from its data files.
bool parseWholeNumber(std::string_view field, double& value) {
  if (field.empty()) return false;
  const NumberPrefix p = parseStoredValue(field);
  if (p.used != field.size()) return false;
  value = p.value;
  return std::isfinite(value);
}

// Why a field holds no value a series can have: not a positive number, or one the
// data files cannot hold (more would overflow the models' arithmetic; less than
// half a hundredth is held as 0.00, a missing month). Empty when it holds one, and
// `value` is then set.
std::string heldValueFault(float value) {
  if (!(value > 0)) return "is not a positive number";
  if (!fitsDataFile(value)) return "is too large: the data files hold values below 1000000";
  if (storedValueText(value) == storedValueText(0.0f)) return "is too small: the data files hold it as 0.00";
  return {};
}

std::string valueFault(std::string_view field, float& value) {
  double v = 0;
  if (!parseWholeNumber(field, v) || !(v > 0)) return "is not a positive number";
  value = static_cast<float>(v);
  return heldValueFault(value);
}

std::string filledNote(const std::vector<TableGap>& filled) {
  std::string note = "Filled along a straight line between the months around them:";
  for (const TableGap& gap : filled) note += " " + gapText(gap) + (&gap == &filled.back() ? "" : ",");
  return note;
}

std::string numberQuote(std::string_view field) { return "\"" + std::string(field) + "\""; }

std::string folderError(const std::filesystem::path& folder, std::string_view what) {
  return "data folder " + folder.string() + ": " + std::string(what);
}

}  // namespace

std::string MonthlyHistory::label(int k) const { return monthText(keyOf(k)); }

std::string MonthlyHistory::longLabel(int k) const {
  return std::string(kMonthNames[static_cast<std::size_t>(monthOf(k))]) + " " + std::to_string(yearOf(k));
}

HistoryLoad loadDataFolder(const std::filesystem::path& folder) {
  HistoryLoad load;
  MonthlyHistory& h = load.history;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    load.error = folderError(folder, "not a folder that can be read");
    return load;
  }
  try {
    // Read as the program reads it; the backtest only reads, so it takes no lock.
    const OpenedDataFolder opened(folder, nullptr, "run the backtest");
    const AppState& state = opened.state();
    h.firstYear = state.calendar.startYear;
    h.firstMonth = 1;
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      std::vector<float>& values = h.of(s);
      for (int slot = 1; slot <= state.table.count(s); ++slot) values.push_back(state.table.value(s, slot));
    }
  } catch (const ToolError& error) {
    load.error = error.message;
    return load;
  }
  // Returns and ratios need every value above zero and one the data files can hold,
  // which the program does not ask of a value typed into a file.
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const std::vector<float>& values = h.of(s);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string fault = heldValueFault(values[i]);
      if (fault.empty()) continue;
      load.error = folderError(folder, std::string(seriesInfo(s).fileName) + " line " + std::to_string(i + 1) +
                                           ": the value read there " + fault);
      return load;
    }
  }
  return load;
}

namespace {

constexpr std::string_view kCsvHeader = "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem";
constexpr int kCsvFields = 1 + kSeriesCount;

std::string fieldCountError(const std::string& rowName, int found) {
  return rowName + ": expected " + std::to_string(kCsvFields) + " fields, found " + std::to_string(found);
}

// The table's own faults in the words of this tool.
std::string tableFault(const ToolError& error, const std::string& where) {
  const std::string rowName = where + " line " + std::to_string(error.line);
  switch (error.fault) {
    case TableFault::NotAMonth: return rowName + ": " + numberQuote(error.field) + " is not a month written YYYY-MM";
    case TableFault::MonthOutOfStep: return rowName + ": month " + error.field + " does not follow the month before it";
    case TableFault::ShortRow:
    case TableFault::LongRow: return fieldCountError(rowName, error.fieldCount);
    case TableFault::NoMonths:
    case TableFault::Other: break;
  }
  return error.message;
}

}  // namespace

HistoryLoad loadMonthlyCsv(const std::filesystem::path& file, bool fillGaps) {
  HistoryLoad load;
  MonthlyHistory& h = load.history;
  h.fromTable = true;
  const std::string where = "CSV file " + file.string();
  std::string bytes;
  std::string error;
  if (!readWhole(file, bytes, error)) {
    load.error = where + ": cannot be read: " + error;
    return load;
  }
  // The columns come in this order and no other, on the very first line.
  if (trimField(std::string_view(bytes).substr(0, bytes.find('\n'))) != kCsvHeader) {
    load.error = where + ": the first line must be the header " + std::string(kCsvHeader);
    return load;
  }
  MonthlyTable table;
  try {
    table = parseMonthlyTable(bytes, where);
  } catch (const ToolError& error) {
    if (error.fault != TableFault::NoMonths) load.error = tableFault(error, where);
    return load;  // a header alone is a history of no months
  }
  std::vector<TableGap> filled;
  try {
    if (fillGaps) filled = fillTableGaps(table);
  } catch (const ToolError& error) {
    load.error = error.message;
    return load;
  }
  const std::vector<TableGap> gaps = findTableGaps(table);
  h.firstYear = yearOfKey(table.firstMonth);
  h.firstMonth = monthOfKey(table.firstMonth);
  // Values as read, with the rows' gaps, before the end of the complete part is known.
  std::array<std::vector<float>, kSeriesCount> raw;
  std::array<std::vector<bool>, kSeriesCount> present;
  int line = 1;
  for (const MonthlyTable::Row& row : table.rows) {
    ++line;
    const std::string rowName = where + " line " + std::to_string(line);
    // The reader passes over blank lines; among the rows, one is a row without its fields.
    const int fieldCount = row.line == line ? row.fieldCount : 1;
    if (fieldCount != kCsvFields) {
      load.error = fieldCountError(rowName, fieldCount);
      return load;
    }
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      const std::string& field = row.fields[static_cast<std::size_t>(s - 1)];
      float v = 0;
      const bool given = !field.empty();
      if (given) {
        if (const std::string fault = valueFault(field, v); !fault.empty()) {
          load.error = rowName + ": " + numberQuote(field) + " in column " + seriesColumnName(s) + " " + fault;
          return load;
        }
      }
      raw[static_cast<std::size_t>(s - 1)].push_back(v);
      present[static_cast<std::size_t>(s - 1)].push_back(given);
    }
  }
  // The last month E such that every market series is complete to E and the lagged
  // ones to E - 2.
  const int rows = static_cast<int>(table.rows.size());
  int end = rows;  // months kept
  SeriesId limiting = 0;
  int gapAt = -1;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const auto& p = present[static_cast<std::size_t>(s - 1)];
    int complete = 0;
    while (complete < rows && p[static_cast<std::size_t>(complete)]) ++complete;
    const int months = complete + lagOf(s);
    if (months < end) {
      end = months;
      limiting = s;
      gapAt = complete;
    }
  }
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    auto& values = raw[static_cast<std::size_t>(s - 1)];
    values.resize(static_cast<std::size_t>(std::max(0, end - lagOf(s))));
    h.of(s) = std::move(values);
  }
  if (!filled.empty()) h.notes.push_back(filledNote(filled));
  if (end < rows && limiting != 0) {
    const TableGap blank{limiting, table.firstMonth + gapAt};
    const std::string last = end > 0 ? h.label(end - 1) : std::string("the start");
    const bool gap = std::find(gaps.begin(), gaps.end(), blank) != gaps.end();
    h.stop = MonthlyHistory::Stop{limiting, blank.month, table.lastMonth(), gap};
    if (gap) {
      h.notes.push_back("History ends at " + last + ": " + gapText(blank) + " is blank, later months are not (" +
                        std::to_string(rows - end) + " months left out; --fill-gaps fills such gaps)");
    } else {
      h.notes.push_back("Months after " + last + " left out: " + seriesColumnName(limiting) + " has no value for " +
                        h.label(gapAt));
    }
  }
  return load;
}

namespace {

// Two decimals, as a data file holds a value.
float asDataFilesHoldIt(double v) {
  return static_cast<float>(parseStoredValue(trimField(formatLine("######.##", {v}))).value);
}

template <typename T>
void dropFirst(std::vector<T>& values, int count) {
  values.erase(values.begin(), values.begin() + std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(values.size())));
}

std::string lagNote(int lag) {
  if (lag == 0) return "Earnings and dividends as the data hold them (--known-lag 0)";
  return "Earnings and dividends as known at the time: taken " + std::to_string(lag) +
         " months late (--known-lag " + std::to_string(lag) + "), the first " + std::to_string(lag) + " months left out";
}

}  // namespace

MonthlyHistory knownAtTheTime(const MonthlyHistory& h, int lag) {
  MonthlyHistory known = h;
  known.knownLag = lag;
  if (lag <= 0) return known;
  const MonthKey start = h.keyOf(std::min(lag, h.length()));
  known.firstYear = yearOfKey(start);
  known.firstMonth = monthOfKey(start);
  for (SeriesId s = 1; s <= kSeriesCount; ++s) dropFirst(known.of(s), lag);
  known.paidDividendYield = h.of(kSPDivM);
  dropFirst(known.paidDividendYield, lag);
  for (int t = lag; t < h.length(); ++t) {
    const double growth = h.at(kSP500, t) / h.at(kSP500, t - lag);
    const auto i = static_cast<std::size_t>(t - lag);
    known.of(kSPPEM)[i] = asDataFilesHoldIt(h.at(kSPPEM, t - lag) * growth);
    known.of(kSPDivM)[i] = asDataFilesHoldIt(h.at(kSPDivM, t - lag) / growth);
  }
  return known;
}

HistoryLoad loadHistory(const std::filesystem::path& source, const LoadOptions& options) {
  std::error_code ec;
  HistoryLoad load;
  if (std::filesystem::is_directory(source, ec)) {
    load = loadDataFolder(source);
  } else if (!std::filesystem::exists(source, ec)) {
    load.error = source.string() + ": no such data folder or CSV file";
  } else {
    load = loadMonthlyCsv(source, options.fillGaps);
  }
  if (!load.ok()) return load;
  const int lag = options.knownLag.value_or(load.history.fromTable ? kDefaultTableLag : 0);
  std::vector<std::string> notes = std::move(load.history.notes);
  load.history = knownAtTheTime(load.history, lag);
  notes.push_back(lagNote(lag));
  load.history.notes = std::move(notes);
  return load;
}

}  // namespace oxby::backtest
