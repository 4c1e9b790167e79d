#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/series_catalogue.h"
#include "table/monthly_table.h"

namespace oxby::backtest {

// The eight series month by month, as the investor's data set holds them: the six
// market series run to the last month, consumer prices and unemployment two months
// less (they are published later). Element i of a series is the month i months after
// the first month of the data set; values are single precision, as the program
// stores them.
struct MonthlyHistory {
  int firstYear = 0;
  int firstMonth = 1;  // 1 = January
  std::array<std::vector<float>, kSeriesCount> series;
  // True when the history came from the tidy table, which may run far beyond the
  // program's 400 months and is therefore forecast through windows.
  bool fromTable = false;
  // Months by which earnings and dividends were taken late, as they were known at the
  // time (0: the values as they stand).
  int knownLag = 0;
  // The dividend yield actually paid, when the series above holds it as known at the
  // time; empty otherwise.
  std::vector<float> paidDividendYield;
  // What the user is told about how the history was read: months left out, gaps
  // filled, the lag of earnings and dividends. One line each, shown under the title.
  std::vector<std::string> notes;
  // Where a table's history ends before the table does: the column without a value,
  // the first month it lacks one, the table's last month, and whether later months
  // have a value again (a gap that --fill-gaps fills). Empty when the history runs to
  // the table's end or comes from a data folder.
  struct Stop {
    SeriesId series = 0;
    MonthKey blank = 0;
    MonthKey tableLast = 0;
    bool gap = false;
  };
  std::optional<Stop> stop;

  const std::vector<float>& of(SeriesId s) const { return series[static_cast<std::size_t>(s - 1)]; }
  std::vector<float>& of(SeriesId s) { return series[static_cast<std::size_t>(s - 1)]; }
  // Months of the market series (the S&P 500 count).
  int length() const { return static_cast<int>(of(kSP500).size()); }
  // Value of series s at month offset k (0 = first month).
  double at(SeriesId s, int k) const { return static_cast<double>(of(s)[static_cast<std::size_t>(k)]); }
  // The dividend yield paid at month k, what a stock holder earns.
  double dividendYieldPaid(int k) const {
    return paidDividendYield.empty() ? at(kSPDivM, k) : static_cast<double>(paidDividendYield[static_cast<std::size_t>(k)]);
  }
  bool has(SeriesId s, int k) const { return k >= 0 && k < static_cast<int>(of(s).size()); }
  // Calendar of month offset k.
  MonthKey keyOf(int k) const { return monthKey(firstYear, firstMonth) + k; }
  int yearOf(int k) const { return yearOfKey(keyOf(k)); }
  int monthOf(int k) const { return monthOfKey(keyOf(k)); }
  // "1989-12"
  std::string label(int k) const;
  // "Dec 1989"
  std::string longLabel(int k) const;
};

struct HistoryLoad {
  MonthlyHistory history;
  std::string error;  // empty when the load succeeded
  bool ok() const { return error.empty(); }
};

struct LoadOptions {
  // Fill a blank inside a series along the straight line between its neighbours
  // instead of ending the history before it.
  bool fillGaps = false;
  // Months by which earnings and dividends are taken late; by default 3 for a CSV
  // table (its figures were published months after the month they are for) and 0
  // for a data folder (the user's own numbers, known when typed).
  std::optional<int> knownLag;
};
inline constexpr int kDefaultTableLag = 3;
inline constexpr int kMaxKnownLag = 60;

// Reads the nine data files of a data folder (SP500 ... SPPEM and ISTYR).
HistoryLoad loadDataFolder(const std::filesystem::path& folder);

// Reads the tidy CSV table: header month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem
// and one row per month (YYYY-MM), consecutive. The history ends at the last month E
// for which every market series is complete up to E and consumer prices and
// unemployment up to E - 2; later rows are left out (and said so in the note).
// A blank followed by values in the same series ends the history before it, unless
// `fillGaps` (the note names the series, the month and the months left out, or every
// month filled).
HistoryLoad loadMonthlyCsv(const std::filesystem::path& file, bool fillGaps = false);

// The history as an investor knew it at each month: the price/earnings ratio and the
// dividend yield of `lag` months before, carried to this month's index level and
// rounded to two decimals as the data files hold them. The first `lag` months are
// left out; the dividend yield actually paid is kept for the stock returns.
MonthlyHistory knownAtTheTime(const MonthlyHistory& history, int lag);

// Either of the two, by what the path is: a folder or a file, with the lag applied.
HistoryLoad loadHistory(const std::filesystem::path& source, const LoadOptions& options = {});

}  // namespace oxby::backtest
