/*
 * Finds the blanks inside a series of a monthly table and fills them along a straight line. A
 * blank counts as a gap only when the series has a value both before and after it, so blanks ahead
 * of the first value or behind the last are left alone. Gaps are listed series by series in month
 * order, and the filling relies on that order to take neighbouring blanks as one run.
 */
#include "table/table_gaps.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace oxby {

namespace {

std::size_t indexOf(SeriesId s) { return static_cast<std::size_t>(s - 1); }

// Gaps of one series between `from` and `to`, both inside the table.
void collectGaps(const MonthlyTable& table, SeriesId s, MonthKey from, MonthKey to, std::vector<TableGap>& gaps) {
  std::optional<MonthKey> lastValue;
  std::vector<TableGap> pending;  // blanks since the last value, gaps once a value follows
  // Starts at the table's first month, not at `from`, so a value ahead of the range still makes a
  // blank in it a gap.
  for (MonthKey m = table.firstMonth; m <= table.lastMonth(); ++m) {
    if (table.field(s, m).empty()) {
      if (lastValue && m >= from && m <= to) pending.push_back({s, m});
      continue;
    }
    lastValue = m;
    gaps.insert(gaps.end(), pending.begin(), pending.end());
    pending.clear();
    // The scan goes past `to` until a value closes the run. With `to` at May, blanks from April to
    // June and a value in July, April and May are gaps; June is out of range.
    if (m >= to) break;
  }
}

double neighbourValue(const MonthlyTable& table, SeriesId s, MonthKey m) {
  const MonthlyTable::Row& row = table.row(m);
  const std::string& text = row.fields[indexOf(s)];
  double v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  // The whole field must be a number: "1e3" stops at the e and is refused, and isfinite turns away
  // the "inf" and "nan" that from_chars accepts.
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v)) {
    throw ToolError{table.source + " line " + std::to_string(row.line) + ", column " +
                      std::to_string(table.columnOf[indexOf(s)]) + " (" + seriesColumnName(s) + "): \"" + text +
                      "\" is not a number, so the gap next to it cannot be filled"};
  }
  return v;
}

// Two decimals, half up. The line between two values of two decimals often lands
// exactly on a half cent; the small allowance keeps the binary form of such a
// half from rounding it down.
std::string twoDecimals(double v) {
  // 1.005 * 100 comes out just under 100.5; with the allowance the floor gives 101 and so 1.01,
  // without it 1.00.
  const double cents = std::floor(v * 100.0 + 0.5 + 1e-7);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", cents / 100.0);
  return buf;
}

}  // namespace

std::string gapText(const TableGap& gap) { return seriesColumnName(gap.series) + " " + monthText(gap.month); }

std::vector<TableGap> findTableGaps(const MonthlyTable& table) {
  return findTableGaps(table, table.firstMonth, table.lastMonth());
}

std::string filledGapLine(const TableGap& gap, std::string_view value) {
  return "filled " + gapText(gap) + ": " + std::string(value) + " (on the line between its neighbours)";
}

std::vector<TableGap> findTableGaps(const MonthlyTable& table, MonthKey first, MonthKey last) {
  std::vector<TableGap> gaps;
  if (table.rows.empty()) return gaps;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    // Month `last` needs a series only up to its lag before it: with a lag of two and `last`
    // 2020-12 the search ends at 2020-10.
    const MonthKey to = std::min(last - seriesInfo(s).lagMonths, table.lastMonth());
    const MonthKey from = std::max(first, table.firstMonth);
    if (from <= to) collectGaps(table, s, from, to, gaps);
  }
  return gaps;
}

std::vector<TableGap> fillTableGaps(MonthlyTable& table) {
  const std::vector<TableGap> gaps = findTableGaps(table);
  for (std::size_t i = 0; i < gaps.size();) {
    // One run of blanks of one series, filled along the line between its ends.
    std::size_t j = i;
    while (j + 1 < gaps.size() && gaps[j + 1].series == gaps[i].series && gaps[j + 1].month == gaps[j].month + 1) ++j;
    const SeriesId s = gaps[i].series;
    const MonthKey before = gaps[i].month - 1;
    const MonthKey after = gaps[j].month + 1;
    const double a = neighbourValue(table, s, before);
    const double b = neighbourValue(table, s, after);
    for (std::size_t k = i; k <= j; ++k) {
      // From 100.00 in January to 103.00 in April, February lies 1/3 and March 2/3 of the way:
      // 101.00 and 102.00.
      const double t = static_cast<double>(gaps[k].month - before) / static_cast<double>(after - before);
      table.field(s, gaps[k].month) = twoDecimals(a + (b - a) * t);
    }
    i = j + 1;
  }
  return gaps;
}

std::vector<TableGap> settleGaps(MonthlyTable& table, MonthKey first, MonthKey last, bool fill) {
  const std::vector<TableGap> needed = findTableGaps(table, first, last);
  if (needed.empty()) return needed;
  if (!fill) {
    throw ToolError{table.source + ": " + seriesColumnName(needed[0].series) + " has no value for " +
                      monthText(needed[0].month) +
                      ", a month inside the series (later months have one); --fill-gaps fills it along the line "
                      "between its neighbours"};
  }
  fillTableGaps(table);
  // The filling works on the whole table, but the list names only the gaps the range needs.
  return needed;
}

}  // namespace oxby
