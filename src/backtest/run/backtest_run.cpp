/*
 * Replays the forecasts over a history, one month at a time. For each month ForecastTables fills
 * the observation table, the model hooks forecast from it, and the realised ratios are looked up
 * beside the forecast. In a December with a known following year the same table and forecast also
 * give the portfolios, whose returns are worked out at once. The period functions at the end name
 * and test the split at the last fitted year.
 */
#include "backtest/run/backtest_run.h"

#include <cmath>

#include "backtest/run/portfolio_returns.h"

namespace oxby::backtest {

namespace {

constexpr int kYear = 12;

}  // namespace

// Keeps a reference, so the history must outlive this object. The table serves unwindowed only if
// the data start in January, fit its slots and did not come from a table file.
ForecastTables::ForecastTables(const MonthlyHistory& history)
    : history_(history),
      windowed_(history.fromTable || history.firstMonth != 1 || history.length() > kMaxObservations) {}

int ForecastTables::tableFor(int k, ObservationTable& table) const {
  int start = 0;  // month offset that becomes slot 1
  if (windowed_) {
    // January six years before month k, or the first January of the data if the
    // data begin later than that.
    const int firstOrdinal = history_.firstYear * kYear + history_.firstMonth - 1;
    const int monthOrdinal = firstOrdinal + k;
    // Whole years only: March 1998 goes back to January 1992, 74 months earlier, so n is 75. A
    // December gives 84, the largest n.
    int startOrdinal = (monthOrdinal / kYear - 6) * kYear;
    // Rounds up to a January: data from March 1871 start the window in January 1872.
    if (startOrdinal < firstOrdinal) startOrdinal = (firstOrdinal + kYear - 1) / kYear * kYear;
    start = startOrdinal - firstOrdinal;
  }
  const int n = k - start + 1;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const int available = static_cast<int>(history_.of(s).size()) - start;
    // In a window each series stops at its own publication lag before month k. Without one the
    // whole series is loaded, later months included, and only the S&P 500 count set below marks
    // month k.
    int count = windowed_ ? n - seriesInfo(s).lagMonths : available;
    if (count > available) count = available;
    if (count > kMaxObservations) count = kMaxObservations;
    for (int t = 1; t <= count; ++t) table.setValue(s, t, history_.at(s, start + t - 1));
    table.setCount(s, count);
  }
  // The historical run evaluates at a month by setting the S&P 500 count to it.
  table.setCount(kSP500, n);
  return n;
}

bool realisedRatio(const MonthlyHistory& history, int m, int k, double& ratio) {
  const Model& model = modelInfo(m);
  const SeriesId s = model.series();
  // Both months are checked before either is read. On false the ratio is left as it was.
  if (!history.has(s, k + model.ahead()) || !history.has(s, k + model.base())) return false;
  ratio = history.at(s, k + model.ahead()) / history.at(s, k + model.base());
  return true;
}

AssetReturns yearReturns(const MonthlyHistory& history, int k) {
  // The last entry is the growth factor of the whole year, so 1.08 becomes a return of 0.08.
  const AssetGrowth g = yearOfGrowth(history, k).back();
  return {g.stocks - 1.0, g.bonds - 1.0, g.bills - 1.0};
}

// Cash has no term and so earns nothing: 0.6 in stocks at 10 % and 0.3 in bonds at 5 % give 0.075,
// with 0.1 idle.
double holdingsReturn(const Holdings& h, const AssetReturns& r) {
  return h.weight[kStocks] * r.stocks + h.weight[kBonds] * r.bonds + h.weight[kBills] * r.bills;
}

bool choosesPortfolios(const MonthlyHistory& history, int k) {
  return history.monthOf(k) == 12 && history.has(kSP500, k + kYear);
}

PortfolioYear portfolioYear(const MonthlyHistory& history, int k, const Suggestion& suggestion) {
  PortfolioYear year;
  year.k = k;
  year.suggestion = suggestion;
  year.returns = yearReturns(history, k);
  year.conservative = holdingsReturn(suggestion.conservative, year.returns);
  year.aggressive = holdingsReturn(suggestion.aggressive, year.returns);
  return year;
}

std::string tooShortReason(const MonthlyHistory& history) {
  // The last month scored by every model needs twelve months after it, and the
  // first one 72 months before it.
  const int needed = kFirstForecastOffset + kYear + 1;
  if (history.length() >= needed) return {};
  return "the data hold " + std::to_string(history.length()) + " months; a backtest needs at least " +
         std::to_string(needed) + " (six years before the first forecast and a year after it)";
}

BacktestResult runBacktest(const MonthlyHistory& history, const ModelHooks& models,
                           const std::function<void(int, int)>& progress) {
  BacktestResult result;
  result.firstForecast = kFirstForecastOffset;
  // The last month with any known outcome: the 3-month horizon of the market series
  // and the first consumer price month after the latest.
  result.lastForecast = history.length() - 1 - 3;
  if (result.lastForecast < result.firstForecast) return result;
  const int total = result.lastForecast - result.firstForecast + 1;
  result.months.reserve(static_cast<std::size_t>(total));

  ForecastTables tables(history);
  ObservationTable table;
  for (int k = result.firstForecast; k <= result.lastForecast; ++k) {
    const int n = tables.tableFor(k, table);
    MonthResult month;
    month.k = k;
    month.predicted = models.forecast(table, n);
    for (int m = 1; m <= kModelCount; ++m) {
      const auto i = static_cast<std::size_t>(m - 1);
      month.known[i] = realisedRatio(history, m, k, month.realised[i]);
    }
    // Has to run before the next month refills the table. An empty allocate hook leaves the years
    // empty.
    if (choosesPortfolios(history, k) && models.allocate) {
      result.years.push_back(portfolioYear(history, k, models.allocate(month.predicted, table, n)));
    }
    result.months.push_back(month);
    if (progress) progress(k - result.firstForecast + 1, total);
  }
  return result;
}

const char* periodWords(Period p, PeriodWords where) {
  // Rows follow the order of PeriodWords and columns that of Period, as both serve as indexes. A
  // new or moved enumerator needs the same change here.
  static constexpr const char* kWords[][3] = {
      {"fitted", "out_of_sample", "all"},
      {"up to Dec 1989", "after Dec 1989", "all"},
      {"OUTCOMES UP TO DEC 1989 (the period the models were fitted on)", "OUTCOMES AFTER DEC 1989 (out of sample)",
       "ALL OUTCOMES"},
      {"within the fitted period", "out of sample", "all years"},
      {"Outcomes up to December 1989 (the period the models were fitted on)",
       "Outcomes after December 1989 (out of sample)", "All outcomes"},
      {"Years held within the fitted period", "Years held after the fitted period (out of sample)", "All years"},
  };
  return kWords[static_cast<std::size_t>(where)][static_cast<std::size_t>(p)];
}

std::string periodKey(Period p) { return periodWords(p, PeriodWords::Key); }

bool inPeriod(const MonthlyHistory& history, int k, Period p) {
  switch (p) {
    // Compares calendar years, so December 1989 is fitted and January 1990 is out of sample.
    case Period::Fitted: return history.yearOf(k) <= kLastFittedYear;
    case Period::OutOfSample: return history.yearOf(k) > kLastFittedYear;
    case Period::All: return true;
  }
  return false;
}

}  // namespace oxby::backtest
