/*
 * Turns the monthly history into asset returns and measures how yearly portfolios would have done
 * with them. Monthly returns compound into twelve-month growth, which the weights chosen each
 * December turn into a held year. portfolioTracks collects those years for each portfolio, and
 * portfolioStats then chains and summarises them by period. The order of kPortfolioKinds ties the
 * two together, because the bills track is found by its position.
 */
#include "backtest/run/portfolio_returns.h"

#include <algorithm>
#include <cmath>

namespace oxby::backtest {

namespace {

constexpr int kYear = 12;
// The last month the table's bond series quotes a 20-year bond.
constexpr MonthKey kLastTwentyYearBondMonth = 1977 * 12 + 0;

}  // namespace

int bondYearsToMaturity(const MonthlyHistory& history, int t) {
  return history.keyOf(t) <= kLastTwentyYearBondMonth ? 20 : 30;
}

// The coupons are worth (coupon / yield) * (1 - discount) and the face value discount. A coupon of
// 0.08 at a yield of 0.10 with 20 years left gives about 0.828; coupon equal to yield gives 1. The
// yield is a divisor, so it must not be zero.
double parBondPrice(double coupon, double yield, double years) {
  const double discount = std::pow(1.0 + yield / 2.0, -2.0 * years);
  return (coupon / yield) * (1.0 - discount) + discount;
}

MonthReturns monthReturns(const MonthlyHistory& h, int t) {
  MonthReturns r;
  r.k = t;
  // Yields are percent a year, so 1200 makes them a monthly fraction: 3.6 becomes 0.003. The yield
  // paid is used because the series itself may hold the lagged one.
  r.stocks = h.at(kSP500, t) / h.at(kSP500, t - 1) - 1.0 + h.dividendYieldPaid(t - 1) / 1200.0;
  const double coupon = h.at(kTBond, t - 1) / 100.0;
  const double yearsLeft = bondYearsToMaturity(h, t) - 1.0 / 12.0;
  // The bond cost 1, so the price less 1 is the capital gain. With an unchanged rate the price
  // stays 1 and the month earns just coupon / 12.
  r.bonds = parBondPrice(coupon, h.at(kTBond, t) / 100.0, yearsLeft) - 1.0 + coupon / 12.0;
  const double d = h.at(kTBill, t - 1);
  // A discount rate of 5 gives a yield of about 5.134, or 0.00428 for the month.
  r.bills = 365.0 * d / (360.0 - 0.9 * d) / 1200.0;
  return r;
}

std::vector<MonthReturns> monthlyReturns(const MonthlyHistory& h) {
  std::vector<MonthReturns> all;
  for (int t = 1; t < h.length(); ++t) all.push_back(monthReturns(h, t));
  return all;
}

std::string portfolioKey(PortfolioKind kind) {
  switch (kind) {
    case PortfolioKind::Conservative: return "conservative";
    case PortfolioKind::Aggressive: return "aggressive";
    case PortfolioKind::Bills: return "bills";
    case PortfolioKind::Bonds: return "bonds";
    case PortfolioKind::Stocks: return "stocks";
    case PortfolioKind::StocksBonds6040: return "stocks_bonds_60_40";
  }
  return {};
}

std::string portfolioTitle(PortfolioKind kind) {
  switch (kind) {
    case PortfolioKind::Conservative: return "Conservative";
    case PortfolioKind::Aggressive: return "Aggressive";
    case PortfolioKind::Bills: return "100% bills";
    case PortfolioKind::Bonds: return "100% bonds";
    case PortfolioKind::Stocks: return "100% stocks";
    case PortfolioKind::StocksBonds6040: return "60/40 stocks/bonds";
  }
  return {};
}

bool isSuggested(PortfolioKind kind) {
  return kind == PortfolioKind::Conservative || kind == PortfolioKind::Aggressive;
}

// The suggested kinds have no fixed weights and get the default holdings; portfolioTracks takes
// theirs from the backtest's years.
Holdings benchmarkHoldings(PortfolioKind kind) {
  Holdings h;
  switch (kind) {
    case PortfolioKind::Bills: h.weight[kBills] = 1.0; break;
    case PortfolioKind::Bonds: h.weight[kBonds] = 1.0; break;
    case PortfolioKind::Stocks: h.weight[kStocks] = 1.0; break;
    case PortfolioKind::StocksBonds6040:
      h.weight[kStocks] = 0.6;
      h.weight[kBonds] = 0.4;
      break;
    case PortfolioKind::Conservative:
    case PortfolioKind::Aggressive: break;
  }
  return h;
}

// Element i is growth since month k, not the return of one month: 1% and then 2% give 1.01 and
// 1.0302. Month k + 12 must lie in the history.
std::array<AssetGrowth, 12> yearOfGrowth(const MonthlyHistory& h, int k) {
  std::array<AssetGrowth, kYear> months;
  AssetGrowth g;
  for (int i = 0; i < kYear; ++i) {
    const MonthReturns r = monthReturns(h, k + 1 + i);
    g.stocks *= 1.0 + r.stocks;
    g.bonds *= 1.0 + r.bonds;
    g.bills *= 1.0 + r.bills;
    months[static_cast<std::size_t>(i)] = g;
  }
  return months;
}

HeldYear holdYear(const MonthlyHistory& h, int december, const Holdings& weights) {
  HeldYear year;
  year.december = december;
  year.weights = weights;
  // Each asset's money grows on its own; nothing is rebalanced during the year.
  const std::array<AssetGrowth, kYear> growth = yearOfGrowth(h, december);
  for (std::size_t i = 0; i < growth.size(); ++i) {
    const AssetGrowth& g = growth[i];
    // Cash is added without growth, so it earns nothing: half stocks and half cash stand at 1.05
    // once stocks are up 10%.
    year.value[i] = weights.cash() + weights.weight[kStocks] * g.stocks + weights.weight[kBonds] * g.bonds +
                    weights.weight[kBills] * g.bills;
  }
  return year;
}

PortfolioTracks portfolioTracks(const MonthlyHistory& h, const BacktestResult& result) {
  PortfolioTracks tracks;
  for (std::size_t i = 0; i < kPortfolioKinds.size(); ++i) {
    const PortfolioKind kind = kPortfolioKinds[i];
    tracks[i].kind = kind;
    for (const PortfolioYear& y : result.years) {
      const Holdings weights = kind == PortfolioKind::Conservative ? y.suggestion.conservative
                               : kind == PortfolioKind::Aggressive ? y.suggestion.aggressive
                                                                   : benchmarkHoldings(kind);
      tracks[i].years.push_back(holdYear(h, y.k, weights));
    }
  }
  return tracks;
}

// The year's months start with the January after the December.
bool heldInPeriod(const MonthlyHistory& h, int december, Period p) { return inPeriod(h, december + 1, p); }

// Each held year starts again from 1, so start carries the value reached so far. After a year
// ending at 1.10, a January at 0.99 becomes 1.089, a drawdown of -0.01. The peak begins at 1, so a
// loss in the very first month counts as a fall.
std::vector<ValuePoint> valuePath(const MonthlyHistory& h, const PortfolioTrack& track, Period p) {
  std::vector<ValuePoint> path;
  double start = 1;
  double peak = 1;
  for (const HeldYear& year : track.years) {
    if (!heldInPeriod(h, year.december, p)) continue;
    // Added once only: a later year's December is already there as the last point of the year
    // before.
    if (path.empty()) path.push_back({year.december, 1.0, 0.0});
    for (int i = 0; i < kYear; ++i) {
      const double value = start * year.value[static_cast<std::size_t>(i)];
      peak = std::max(peak, value);
      path.push_back({year.december + 1 + i, value, value / peak - 1.0});
    }
    start *= year.value[kYear - 1];
  }
  return path;
}

// Halved because money moved between assets shows up twice, as a sale and as a purchase: going
// from 60/40 to 40/60 is a turnover of 0.2.
double weightChange(const Holdings& before, const Holdings& after) {
  double sum = std::fabs(after.cash() - before.cash());
  for (AssetId a : {kStocks, kBonds, kBills}) sum += std::fabs(after.weight[a] - before.weight[a]);
  return sum / 2.0;
}

namespace {

// Sample standard deviation of the monthly returns, made yearly.
double annualVolatility(const std::vector<ValuePoint>& path) {
  // The path needs at least one point, or the unsigned subtraction wraps; statsOf returns before
  // this when no year was held.
  const std::size_t n = path.size() - 1;
  if (n < 2) return 0;
  std::vector<double> returns;
  returns.reserve(n);
  for (std::size_t i = 1; i < path.size(); ++i) returns.push_back(path[i].value / path[i - 1].value - 1.0);
  double mean = 0;
  for (double r : returns) mean += r;
  mean /= static_cast<double>(n);
  double squares = 0;
  for (double r : returns) squares += (r - mean) * (r - mean);
  return std::sqrt(squares / static_cast<double>(n - 1)) * std::sqrt(12.0);
}

// Consumer prices over the years held, or nothing when a year's end is not published.
std::optional<double> priceRise(const MonthlyHistory& h, const std::vector<const HeldYear*>& years) {
  double rise = 1;
  for (const HeldYear* y : years) {
    // One missing year end voids the whole figure, as growth and prices would otherwise cover
    // different years.
    if (!h.has(kCPI, y->december) || !h.has(kCPI, y->december + kYear)) return std::nullopt;
    rise *= h.at(kCPI, y->december + kYear) / h.at(kCPI, y->december);
  }
  return rise;
}

// Starts at the second December, as the first has none to compare with. The period is judged by
// the later December, so a period's first change may be measured from a year before it. Weights
// are compared as chosen, not as they drifted during the year.
std::optional<double> meanTurnover(const MonthlyHistory& h, const PortfolioTrack& track, Period p) {
  double sum = 0;
  int changes = 0;
  for (std::size_t i = 1; i < track.years.size(); ++i) {
    if (!heldInPeriod(h, track.years[i].december, p)) continue;
    sum += weightChange(track.years[i - 1].weights, track.years[i].weights);
    ++changes;
  }
  if (changes == 0) return std::nullopt;
  return sum / changes;
}

PortfolioStats statsOf(const MonthlyHistory& h, const PortfolioTrack& track, Period p) {
  PortfolioStats s;
  s.portfolio = track.kind;
  s.period = p;
  std::vector<const HeldYear*> years;
  for (const HeldYear& y : track.years)
    if (heldInPeriod(h, y.december, p)) years.push_back(&y);
  s.years = static_cast<int>(years.size());
  // Leaves years at 0, which portfolioStats reads as an empty period, and keeps the code below
  // from dividing by zero years.
  if (years.empty()) return s;
  double growth = 1;
  s.worstYear = years.front()->yearReturn();
  for (const HeldYear* y : years) {
    growth *= 1.0 + y->yearReturn();
    s.worstYear = std::min(s.worstYear, y->yearReturn());
  }
  s.growth = 100.0 * growth;
  // Geometric mean: growth of 1.21 over two years is 0.10 a year.
  s.annualReturn = std::pow(growth, 1.0 / s.years) - 1.0;
  const std::vector<ValuePoint> path = valuePath(h, track, p);
  s.volatility = annualVolatility(path);
  for (const ValuePoint& point : path) s.maxDrawdown = std::min(s.maxDrawdown, point.drawdown);
  if (const std::optional<double> rise = priceRise(h, years)) {
    s.realReturn = std::pow(growth / *rise, 1.0 / s.years) - 1.0;
  }
  if (isSuggested(track.kind)) s.turnover = meanTurnover(h, track, p);
  return s;
}

}  // namespace

// Relies on portfolioStats putting Period::All last. With 8 fitted years and 10 later ones the
// front has 8 and the back 18, so both are held; with fitted years alone the two counts agree.
bool bothPeriodsHeld(const std::vector<PortfolioStats>& stats) {
  return !stats.empty() && stats.back().period == Period::All && stats.front().years != stats.back().years;
}

std::vector<PortfolioStats> portfolioStats(const MonthlyHistory& h, const PortfolioTracks& tracks) {
  std::vector<PortfolioStats> all;
  for (Period p : {Period::Fitted, Period::OutOfSample, Period::All}) {
    std::vector<PortfolioStats> period;
    for (const PortfolioTrack& track : tracks) period.push_back(statsOf(h, track, p));
    // Checking one portfolio is enough, since portfolioTracks gives them all the same Decembers.
    if (period.front().years == 0) continue;
    // Sharpe ratios measure the return above that of bills held the same way.
    const double bills = period[static_cast<std::size_t>(PortfolioKind::Bills)].annualReturn;
    for (PortfolioStats& s : period) {
      // Needs a second pass because the bills' return is known only once the whole period is
      // computed. Without volatility the ratio stays empty.
      if (s.volatility > 0) s.sharpe = (s.annualReturn - bills) / s.volatility;
    }
    all.insert(all.end(), period.begin(), period.end());
  }
  return all;
}

}  // namespace oxby::backtest
