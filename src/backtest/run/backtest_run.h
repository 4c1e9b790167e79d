#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "backtest/catalogue/models.h"
#include "backtest/run/monthly_history.h"
#include "backtest/stats/simulation_cache.h"
#include "backtest/stats/workers.h"
#include "model/allocation_inputs.h"
#include "model/forecast_vector.h"
#include "model/observation_table.h"

namespace oxby::backtest {

// The models were fitted on data up to December of this year; later forecasts are
// out of sample.
inline constexpr int kLastFittedYear = 1989;

// What the parts of one run share: the simulations' cache, made as the tests ask for
// it and dropped with the run, and the threads the independent parts run on.
struct RunResources {
  explicit RunResources(int threads = 1) : workers(threads), cache(threads) {}
  stats::Workers workers;
  stats::SimulationCache cache;
};
// The historical run offers no month before the 73rd of the data set.
inline constexpr int kFirstForecastOffset = 72;

// A portfolio as fractions of the money; what is left over is held as cash.
struct Holdings {
  std::array<double, 4> weight{};  // by AssetId, slot 0 unused
  double cash() const { return 1.0 - weight[1] - weight[2] - weight[3]; }
};
struct Suggestion {
  Holdings conservative;
  Holdings aggressive;
};

// The program's own models, as the backtest calls them: the forecast at evaluation
// month n of a table, and the two portfolios the report would suggest from it.
struct ModelHooks {
  std::function<ForecastVector(const ObservationTable&, int)> forecast;
  std::function<Suggestion(const ForecastVector&, const ObservationTable&, int)> allocate;
};
// The two portfolios the allocation report suggests for these inputs.
Suggestion suggestionFor(const AllocationInputs& inputs);
ModelHooks programModels();

// The table the program would hold for a forecast as of month k, and the evaluation
// month n within it. A data folder is the table itself (n = k + 1, as the historical
// run sets it); a long CSV history is cut into a window that starts in a January at
// least six years before month k, with consumer prices and unemployment ending two
// months before the others.
class ForecastTables {
 public:
  explicit ForecastTables(const MonthlyHistory& history);
  // Fills `table` for month k; gives n.
  int tableFor(int k, ObservationTable& table) const;
  bool windowed() const { return windowed_; }

 private:
  const MonthlyHistory& history_;
  bool windowed_;
};

struct MonthResult {
  int k = 0;  // month offset in the history
  ForecastVector predicted;
  std::array<double, kModelCount> realised{};
  std::array<bool, kModelCount> known{};
};

// The realised ratio of model m for a forecast at month k; false when not yet known.
bool realisedRatio(const MonthlyHistory& history, int m, int k, double& ratio);

struct AssetReturns {
  double stocks = 0;
  double bonds = 0;
  double bills = 0;
};
// What each asset earned over the twelve months after month k (as fractions), the
// monthly returns compounded: the money in each asset is left to grow for the year.
AssetReturns yearReturns(const MonthlyHistory& history, int k);
double holdingsReturn(const Holdings& h, const AssetReturns& r);

struct PortfolioYear {
  int k = 0;  // the December the portfolios were chosen
  Suggestion suggestion;
  AssetReturns returns;
  double conservative = 0;
  double aggressive = 0;
};
// Portfolios are chosen in every December whose following year is known.
bool choosesPortfolios(const MonthlyHistory& history, int k);
// The year after December k of the portfolios suggested then: what each asset and
// each of the two portfolios earned.
PortfolioYear portfolioYear(const MonthlyHistory& history, int k, const Suggestion& suggestion);

struct BacktestResult {
  int firstForecast = 0;
  int lastForecast = -1;
  std::vector<MonthResult> months;
  std::vector<PortfolioYear> years;
};

// Why a history cannot be scored (empty when it can).
std::string tooShortReason(const MonthlyHistory& history);

// Forecasts every month from the 73rd to the last with a known outcome, and the
// portfolios of every December whose following year is known. `progress` is told
// (done, total) after each month.
BacktestResult runBacktest(const MonthlyHistory& history, const ModelHooks& models,
                           const std::function<void(int, int)>& progress = {});

enum class Period { Fitted, OutOfSample, All };
// The words for a period in each place the backtest names it.
enum class PeriodWords {
  Key,                // in the CSV files and the page's data: "fitted", "out_of_sample", "all"
  Short,              // in the refit tables: "up to Dec 1989"
  TerminalScores,     // above a score table on the terminal
  TerminalPortfolios, // after the years of a portfolio table on the terminal
  PageScores,         // above a score table of the HTML report
  PagePortfolios,     // above a portfolio table of the HTML report
};
const char* periodWords(Period p, PeriodWords where);
std::string periodKey(Period p);
// Month k lies in the fitted period up to December 1989, out of sample after it.
bool inPeriod(const MonthlyHistory& history, int k, Period p);

// Growth of 1 unit held through a run of years.
struct Growth {
  int years = 0;
  double conservative = 1;
  double aggressive = 1;
  double bills = 1;
  double stocks = 1;
};

}  // namespace oxby::backtest
