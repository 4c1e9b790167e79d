/*
 * Works out today's forecasts for each model and presents them as CSV, a text table, charts and a
 * web page. makeOutlook gathers the ratios that each source predicts from the latest month, and
 * outlookRow turns each into a reported figure with a band drawn from that source's past errors.
 * The writers then work from the finished Outlook and use the history for dates and past figures.
 * They rely on rows grouped by model in ascending order and on models coming in threes per target.
 * outlookHtml places charts that were drawn beforehand, so outlookCharts has to run first if the
 * page is to show them.
 */
#include "backtest/outlook.h"

#include "backtest/backtest_scores.h"
#include "backtest/report_text.h"
#include "backtest/svg_chart.h"
#include "forecast/forecast_report.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oxby::backtest {

namespace {

// Consumer prices of a month are published two months after it.
constexpr int kPricesLag = 2;
// The fan chart shows the last five years before today's forecasts.
constexpr int kFanHistoryMonths = 60;

// The month the outcome of model m's forecast at month k is first known.
int knownFrom(int m, int k) { return outcomeMonth(m, k) + (modelTarget(m).series == kCPI ? kPricesLag : 0); }

// A baseline's source in the outlook; a forecast variant's is found the other way.
OutlookSource sourceOf(Baseline b) {
  // There is no default case, so a compiler can warn when a new baseline is added without a source
  // here.
  switch (b) {
    case Baseline::Drift: return OutlookSource::Drift;
    case Baseline::RecentInflation: return OutlookSource::RecentInflation;
    case Baseline::PrevailingMean: return OutlookSource::PrevailingMean;
    case Baseline::NoChange: break;
  }
  return OutlookSource::NoChange;
}

// Ties a source to the member of Combinations holding its ratio, so that makeOutlook can add the
// combinations in one loop, in the order of the table below.
struct Combined {
  OutlookSource source;
  double Combinations::*value;
};
constexpr Combined kCombined[]{
    {OutlookSource::Mean, &Combinations::mean},
    {OutlookSource::Median, &Combinations::median},
    {OutlookSource::DiscountedMspe, &Combinations::weighted},
};

// The key of a source among the candidates of its confidence set.
std::string candidateKey(int m, OutlookSource source) {
  // markConfidenceSet compares these keys as text with those of the confidence members. A key that
  // matches none raises no error; the row merely stays unmarked.
  switch (source) {
    case OutlookSource::Model: return forecastKey(m, ForecastVariant::Fixed);
    case OutlookSource::Refit: return forecastKey(m, ForecastVariant::Refit);
    case OutlookSource::NoChange: return baselineKey(Baseline::NoChange);
    case OutlookSource::Drift: return baselineKey(Baseline::Drift);
    case OutlookSource::RecentInflation: return baselineKey(Baseline::RecentInflation);
    case OutlookSource::PrevailingMean: return baselineKey(Baseline::PrevailingMean);
    case OutlookSource::Mean: return forecastKey(m, ForecastVariant::Mean);
    case OutlookSource::Median: return forecastKey(m, ForecastVariant::Median);
    case OutlookSource::DiscountedMspe: return forecastKey(m, ForecastVariant::DiscountedMspe);
  }
  return {};
}

// The past ratios of a source, parallel to the backtest's months (not a number where
// it made no forecast).
const std::vector<double>* trackOf(const ModelFamily& f, OutlookSource source) {
  // Null when the family lacks the variant. The pointers refer into the family, which must outlive
  // their use.
  auto variant = [&](ForecastVariant v) { return f.forecast(v) ? &f.forecast(v)->ratio : nullptr; };
  switch (source) {
    case OutlookSource::Model: return variant(ForecastVariant::Fixed);
    case OutlookSource::Refit: return variant(ForecastVariant::Refit);
    case OutlookSource::Mean: return variant(ForecastVariant::Mean);
    case OutlookSource::Median: return variant(ForecastVariant::Median);
    case OutlookSource::DiscountedMspe: return variant(ForecastVariant::DiscountedMspe);
    default: break;
  }
  // Baselines have no variant of their own, so they are looked for among the family's tracks by
  // their source.
  for (const BaselineTrack& b : f.baselines)
    if (sourceOf(b.baseline) == source) return &b.ratio;
  return nullptr;
}

// The past errors of a source's forecasts of model m whose outcome is known, as
// outcome less forecast in the forecast's own unit, oldest first; `outside` marks
// those whose outcome fell after the fitted period.
std::vector<stats::DatedError> pastErrors(const MonthlyHistory& h, const BacktestResult& r,
                                          const std::vector<double>* track, int m, std::vector<bool>& outside) {
  // Entries are added to errors and outside together, so outside must come in empty for the two to
  // stay parallel. Without a track both stay empty, and the row ends up with no band from past
  // errors.
  std::vector<stats::DatedError> errors;
  if (!track) return errors;
  const auto i = static_cast<std::size_t>(m - 1);
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const MonthResult& month = r.months[row];
    // The row number serves both lists: entry 7 of the track belongs to entry 7 of the months.
    const double ratio = (*track)[row];
    if (!month.known[i] || !std::isfinite(ratio)) continue;
    // The minus sign turns forecast less outcome into outcome less forecast. An error can then be
    // added to today's forecast to give a possible outcome; without it the bands would be
    // mirrored.
    errors.push_back({month.k, knownFrom(m, month.k), -forecastError(h, m, month.k, ratio, month.realised[i])});
    outside.push_back(outcomeInPeriod(h, m, month.k, Period::OutOfSample));
  }
  return errors;
}

// The table of the latest month and the count tableFor returned for it. They are built once and
// passed on together, so each model and report function sees the same data.
struct Today {
  ObservationTable table;
  int n = 0;
};

OutlookRow outlookRow(const MonthlyHistory& h, const BacktestResult& r, const ModelFamily& f, const Today& today,
                      int asOf, OutlookSource source, double ratio, double now) {
  const int m = f.model;
  OutlookRow row;
  row.model = m;
  row.source = source;
  row.value = reportedForecast(m, ratio, today.table, today.n);
  // For the index the change is in percent: a ratio of 1.05 gives 5. For the rates and inflation
  // it is the difference in points from the current figure. The cast rounds the percentage to
  // single precision.
  row.change = modelTarget(m).series == kSP500 ? static_cast<double>(static_cast<float>(100.0 * ratio - 100.0))
                                               : row.value - now;
  std::vector<bool> outside;
  const std::vector<stats::DatedError> errors = pastErrors(h, r, trackOf(f, source), m, outside);
  // Only errors whose outcome could be known by the as-of month may shape today's band. A
  // consumer-price outcome counts from two months after its month.
  std::vector<double> known;
  for (const stats::DatedError& e : errors)
    if (e.knownFrom <= asOf) known.push_back(e.error);
  // Without enough errors there is no band, and the row keeps it empty for the writers to test.
  if (const std::optional<stats::Band> band = stats::empiricalBand(known)) {
    // An error in the forecast's unit moves the predicted ratio by error / scale, and
    // the report turns that ratio into the figure it shows.
    const double scale = scoredInPoints(m) ? h.at(modelTarget(m).series, asOf) : 100.0;
    // Each edge goes through the same conversion as the forecast itself, so value and band are in
    // the same unit and form.
    auto shown = [&](double e) { return reportedForecast(m, ratio + e / scale, today.table, today.n); };
    row.band = stats::Band{shown(band->low80), shown(band->high80), shown(band->low95), shown(band->high95)};
  }
  // Takes all the dated errors, not just those in known, because the band of each past month has
  // to be rebuilt from what was known then.
  row.coverage = stats::bandCoverage(errors, outside);
  return row;
}

// Today's ratio of each forecast a family combines, in its order: the model, its refit
// where the family has one, then the baselines; not a number where one has none today.
std::vector<double> combinedToday(const ModelFamily& f, const std::vector<std::pair<OutlookSource, double>>& today) {
  std::vector<double> values;
  auto ratioOf = [&](OutlookSource s) {
    for (const auto& [source, ratio] : today)
      if (source == s) return ratio;
    // A missing forecast keeps its slot as not a number. Leaving it out would shift the later ones
    // onto the wrong histories in combinationsAt.
    return std::numeric_limits<double>::quiet_NaN();
  };
  values.push_back(ratioOf(OutlookSource::Model));
  // The slot depends on the family having a refit track, not on today's refit having succeeded; if
  // it failed, the slot holds not a number.
  if (f.forecast(ForecastVariant::Refit)) values.push_back(ratioOf(OutlookSource::Refit));
  for (const BaselineTrack& b : f.baselines) values.push_back(ratioOf(sourceOf(b.baseline)));
  return values;
}

// A row with no matching member keeps inConfidenceSet empty, which is different from false: it
// means not judged, and the writers show it as a dash or a blank.
void markConfidenceSet(const std::vector<ConfidenceMember>& confidence, Outlook& outlook) {
  for (OutlookRow& row : outlook.rows) {
    const std::string key = candidateKey(row.model, row.source);
    for (const ConfidenceMember& c : confidence)
      if (c.model == row.model && c.period == kOutlookSetPeriod && c.loss == kOutlookSetLoss && c.forecast == key)
        row.inConfidenceSet = c.inSet;
  }
}

}  // namespace

// These keys go into the CSV and the page's data-forecast attributes, so renaming one changes both
// outputs for whatever reads them.
const char* outlookSourceKey(OutlookSource source) {
  switch (source) {
    case OutlookSource::Model: return "model";
    case OutlookSource::Refit: return "model_refit";
    case OutlookSource::NoChange: return "no_change";
    case OutlookSource::Drift: return "drift";
    case OutlookSource::RecentInflation: return "recent_inflation";
    case OutlookSource::PrevailingMean: return "prevailing_mean";
    case OutlookSource::Mean: return "mean";
    case OutlookSource::Median: return "median";
    case OutlookSource::DiscountedMspe: return "dmspe";
  }
  return "";
}

// Names for readers, used in the tables and the chart legends. The text table gives them 18
// characters, which "weighted by errors" fills exactly; a longer name would push its row out of
// line.
const char* outlookSourceName(OutlookSource source) {
  switch (source) {
    case OutlookSource::Model: return "model";
    case OutlookSource::Refit: return "refitted model";
    case OutlookSource::NoChange: return "no change";
    case OutlookSource::Drift: return "drift";
    case OutlookSource::RecentInflation: return "recent inflation";
    case OutlookSource::PrevailingMean: return "prevailing mean";
    case OutlookSource::Mean: return "mean of all";
    case OutlookSource::Median: return "median of all";
    case OutlookSource::DiscountedMspe: return "weighted by errors";
  }
  return "";
}

// Both refit and confidence may be null: the outlook then lacks the refitted forecasts or the
// marks for the confidence set, and the rest is unaffected.
Outlook makeOutlook(const MonthlyHistory& h, const BacktestResult& r, const ModelHooks& models,
                    const std::array<ModelFamily, kModelCount>& families, const RefitRun* refit,
                    const std::vector<ConfidenceMember>* confidence) {
  Outlook outlook;
  // The history must hold at least one month, as an empty one would give -1.
  outlook.asOf = h.length() - 1;
  Today today;
  today.n = ForecastTables(h).tableFor(outlook.asOf, today.table);
  const ForecastVector forecast = models.forecast(today.table, today.n);
  // A refit made as of another month is not today's forecast and is left out. Its window is still
  // used below for the prevailing mean.
  const bool refitted = refit && refit->asOf == outlook.asOf;
  const TermHistory terms(h);
  const RefitWindow window = refit ? refit->window : RefitWindow{};
  for (int m = 1; m <= kModelCount; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    const ModelFamily& f = families[i];
    const double now = reportedNow(m, today.table, today.n);
    outlook.now[i] = now;
    // Today's ratio of each forecast that has one, in the order the outlook shows them.
    std::vector<std::pair<OutlookSource, double>> ratios{{OutlookSource::Model, static_cast<double>(forecast.y(m))}};
    // The refit is judged model by model, so one that did not succeed drops only its own row.
    if (refitted && refit->latest[i].status == RefitStatus::kRefitted)
      ratios.emplace_back(OutlookSource::Refit, refit->latest[i].forecast);
    for (Baseline b : baselinesOf(m)) {
      if (b != Baseline::PrevailingMean) {
        ratios.emplace_back(sourceOf(b), baselineRatio(h, b, m, outlook.asOf));
      } else if (const std::optional<double> mean = prevailingMean(terms, h, m, outlook.asOf, window)) {
        ratios.emplace_back(OutlookSource::PrevailingMean, *mean);
      }
    }
    // Puts the ratios, listed in the order of display, into the order of the family's own
    // forecasts, which is the one combinationsAt is given.
    const std::vector<double> values = combinedToday(f, ratios);
    // When no combination can be made, the three sources get no row at all instead of rows without
    // values.
    if (const std::optional<Combinations> c = combinationsAt(h, r, f, values, outlook.asOf))
      for (const Combined& x : kCombined) ratios.emplace_back(x.source, (*c).*x.value);
    // Rows are added model by model, which keeps those of one target together. The text table
    // depends on this to print each heading once.
    for (const auto& [source, ratio] : ratios)
      outlook.rows.push_back(outlookRow(h, r, f, today, outlook.asOf, source, ratio, now));
  }
  // Comes last because it marks rows that must already exist.
  if (confidence) markConfidenceSet(*confidence, outlook);
  return outlook;
}

namespace {

// Models run in threes per target: 1 to 3 are the index, 4 to 6 the bond rate, 7 to 9 the bill
// rate and 10 to 12 inflation. Model 8 gives (8 - 1) / 3 = 2, the bill rate. A model outside 1 to
// 12 would read past the array.
const char* targetKey(int m) {
  static constexpr const char* kKeys[4]{"sp500", "tbond", "tbill", "cpi"};
  return kKeys[(m - 1) / 3];
}

const char* targetName(int m) {
  static constexpr const char* kNames[4]{"S&P 500", "Bond rate", "Bill rate", "Inflation"};
  return kNames[(m - 1) / 3];
}

// The member pointer chooses the 80 % or the 95 % share, so one function fills both columns. With
// no coverage the text is empty and so is the field.
std::string percentNumber(const std::optional<stats::BandCoverage>& c, double stats::BandCoverage::*share) {
  return c ? fullNumber(100.0 * (*c).*share) : std::string();
}

}  // namespace

// Writes 13 fields a row whatever is missing. None is quoted, since the keys, month labels and
// numbers are expected to hold no comma.
std::string outlookCsv(const MonthlyHistory& h, const Outlook& outlook) {
  std::string out =
      "target,horizon,as_of,forecast,value,change,low80,high80,low95,high95,coverage80,coverage95,in_confidence_set\n";
  for (const OutlookRow& row : outlook.rows) {
    out += std::string(targetKey(row.model)) + "," + std::to_string(horizonOf(row.model)) + "," + h.label(outlook.asOf) +
           "," + outlookSourceKey(row.source) + "," + fullNumber(row.value) + "," + fullNumber(row.change);
    if (row.band) {
      for (double v : {row.band->low80, row.band->high80, row.band->low95, row.band->high95}) out += "," + fullNumber(v);
    } else {
      // Four commas make four empty fields, the same number the band would fill, so the later
      // columns stay under their headings.
      out += ",,,,";
    }
    out += "," + percentNumber(row.coverage, &stats::BandCoverage::inside80) + "," +
           percentNumber(row.coverage, &stats::BandCoverage::inside95) + "," +
           (row.inConfidenceSet ? (*row.inConfidenceSet ? "1" : "0") : "") + "\n";
  }
  return out;
}

namespace {

// Shares of 0.83 and 0.96 read "83/96". The longest case, "100/100", just fills the seven
// characters of its column.
std::string held(const std::optional<stats::BandCoverage>& c) {
  if (!c) return "-";
  return formatted("%.0f/%.0f", 100 * c->inside80, 100 * c->inside95);
}

std::string horizonShort(int m) { return std::to_string(horizonOf(m)) + "m"; }

}  // namespace

std::string outlookTable(const MonthlyHistory& h, const Outlook& outlook) {
  std::string out = "OUTLOOK AS OF " + h.longLabel(outlook.asOf) + ", with bands from each forecast's own errors\n";
  out += "The 80 % and 95 % bands are the spread of the errors of up to 240 earlier\n"
         "forecasts known now; held is the share of the outcomes after Dec 1989 that\n"
         "fell inside the band built at their month (80 % band / 95 % band, in %);\n"
         "set says whether the confidence set of the months after 1989 on squared\n"
         "errors keeps the forecast among those that cannot be told from the best\n";
  int target = 0;
  for (const OutlookRow& row : outlook.rows) {
    const int t = (row.model - 1) / 3;
    // A new heading is due when the target changes. The first row needs its own test, because
    // target starts at 0, which is also the index's number.
    if (t != target || &row == &outlook.rows.front()) {
      target = t;
      const double now = outlook.now[static_cast<std::size_t>(row.model - 1)];
      // The inflation figure names the month it runs to, two before the as-of month, because later
      // prices are not yet out.
      const std::string today = row.model >= 10 ? formatted("%.2f %% over the year to ", now) + h.longLabel(outlook.asOf - 2)
                                : row.model >= 4 ? formatted("%.2f %%", now)
                                                 : formatted("%.2f", now);
      out += "\n" + std::string(targetName(row.model)) + " now " + today + "\n";
      out += formatted("%-4s%-18s%9s  %-15s  %-15s  %-7s  %s\n", "", "Forecast", "Value", "   80 % band",
                       "   95 % band", "Held", "Set");
    }
    // Two spaces and 32 characters make 34, the width of the four band figures with their gaps, so
    // the columns after it line up either way.
    std::string bands = formatted("  %-32s", "too few errors known for a band");
    if (row.band)
      bands = formatted("  %7.2f %-7.2f  %7.2f %-7.2f", row.band->low80, row.band->high80, row.band->low95,
                        row.band->high95);
    const char* kept = row.inConfidenceSet ? (*row.inConfidenceSet ? "yes" : "no") : "-";
    out += formatted("%-4s%-18s%9.2f", horizonShort(row.model).c_str(), outlookSourceName(row.source), row.value) +
           bands + formatted("  %-7s  %s", held(row.coverage).c_str(), kept) + "\n";
  }
  return out + "\n";
}

namespace {

// Places a month at its middle on a scale of years: July 2000 is 2000 + 6.5 / 12, about 2000.54.
double monthMiddle(const MonthlyHistory& h, int k) { return h.yearOf(k) + (h.monthOf(k) - 0.5) / 12.0; }

// The figure the fan chart draws for a target at month k of the history.
double historyFigure(const MonthlyHistory& h, int m, int k) {
  // Inflation is worked out from the price level twelve months before, so k must be at least 12.
  // Prices of 206 after 200 give 3 %.
  if (m >= 10) return (h.at(kCPI, k) / h.at(kCPI, k - 12)) * 100.0 - 100.0;
  return h.at(modelTarget(m).series, k);
}

// How one source's line looks on the fan charts; dash is a pattern of stroke and gap lengths,
// empty for a solid line.
struct SourceStyle {
  OutlookSource source;
  const char* colour;
  double width;
  const char* dash;
};
// The order here is the order in which the lines are added to a chart. A source with no entry,
// such as the median, is not drawn but still has its rows in the tables.
constexpr SourceStyle kSourceStyles[]{
    {OutlookSource::Model, "#d55e00", 2.2, ""},
    {OutlookSource::Refit, "#e69f00", 1.8, "5 2"},
    {OutlookSource::NoChange, "#000000", 1.2, "2 3"},
    {OutlookSource::Drift, "#0072b2", 1.6, "8 3"},
    {OutlookSource::RecentInflation, "#0072b2", 1.6, "8 3"},
    {OutlookSource::Mean, "#cc79a7", 2.0, "4 2 1 2"},
};

// The scale of a fan chart: the five years drawn and today's forecasts, and the bands
// as far as once more the height of the past five years beyond them. A forecast or a
// band far beyond is held at the edge rather than squeezing the past into a line.
std::pair<double, double> fanRange(const Chart& c) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  // The first line must be the past figures, since they alone set how far the scale may stretch.
  for (auto [x, y] : c.lines.front().points) {
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  // A past from 2 to 6 has a reach of 4, so the scale can grow to between -2 and 10 and a forecast
  // of 15 takes it no further than 10. A flat past uses a reach of 1, which keeps the scale from
  // shrinking to nothing.
  const double reach = hi > lo ? hi - lo : 1.0;
  const double floor = lo - reach;
  const double ceiling = hi + reach;
  auto take = [&](double y) {
    // A figure that is not finite must not take part, or an infinite one would be held at the
    // limit and stretch the scale for nothing.
    if (!std::isfinite(y)) return;
    lo = std::min(lo, std::max(y, floor));
    hi = std::max(hi, std::min(y, ceiling));
  };
  for (const ChartLine& line : c.lines)
    for (auto [x, y] : line.points) take(y);
  for (const ChartArea& area : c.areas)
    for (const ChartArea::Point& p : area.points) {
      take(p.low);
      take(p.high);
    }
  return {lo, hi};
}

// Here first is the lowest model number of a target, 1, 4, 7 or 10, and stands for all three of
// its horizons.
Chart fanChart(const MonthlyHistory& h, const Outlook& outlook, int first) {
  Chart c;
  c.id = std::string("outlook_") + targetKey(first);
  c.title = std::string(targetName(first)) + ": the last five years and today's forecasts";
  c.xLabel = "year";
  c.yLabel = first >= 10 ? "rise of consumer prices over 12 months, %"
             : first >= 7 ? "3-month bill discount rate, %"
             : first >= 4 ? "30-year bond rate, %"
                          : "S&P 500 index";
  // The latest month with a figure: consumer prices run two months behind.
  const int latest = first >= 10 ? outlook.asOf - kPricesLag : outlook.asOf;
  ChartLine past{"so far", "#56b4e9", {}, 2.6, "", true};
  // Going back 60 months from the latest gives up to 61 points. Inflation cannot start before
  // month 12, as each figure needs the price a year earlier.
  for (int k = std::max(latest - kFanHistoryMonths, first >= 10 ? 12 : 0); k <= latest; ++k)
    if (h.has(modelTarget(first).series, k)) past.points.emplace_back(monthMiddle(h, k), historyFigure(h, first, k));
  const double startX = monthMiddle(h, latest);
  const double now = outlook.now[static_cast<std::size_t>(first - 1)];
  // Both bands start with no height at the current figure, so the fan opens out from the end of
  // the past line.
  ChartArea wide{"model's 95 % band", "#d55e00", 0.16, {{startX, now, now}}};
  ChartArea narrow{"model's 80 % band", "#d55e00", 0.32, {{startX, now, now}}};
  // Has to be the first line added, because fanRange takes the front one as the past.
  c.lines.push_back(past);
  for (const SourceStyle& style : kSourceStyles) {
    // Starting each forecast line at the current figure joins it to the past.
    ChartLine line{outlookSourceName(style.source), style.colour, {{startX, now}}, style.width, style.dash, true};
    for (const OutlookRow& row : outlook.rows) {
      // Keeps the rows of this source whose model belongs to the same target, one point for each
      // horizon.
      if (row.source != style.source || (row.model - 1) / 3 != (first - 1) / 3) continue;
      const double x = monthMiddle(h, outcomeMonth(row.model, outlook.asOf));
      line.points.emplace_back(x, row.value);
      // Only the model's own bands are shaded. A horizon without a band adds no point, so the area
      // runs straight on to the next one that has it.
      if (style.source == OutlookSource::Model && row.band) {
        wide.points.push_back({x, row.band->low95, row.band->high95});
        narrow.points.push_back({x, row.band->low80, row.band->high80});
      }
    }
    // A line with just its starting point means the source has no forecast for this target;
    // leaving it out also keeps it from the legend.
    if (line.points.size() > 1) c.lines.push_back(line);
  }
  // Both areas gain points together, so testing one is enough. With the starting point alone there
  // is nothing to shade.
  if (wide.points.size() > 1) c.areas = {wide, narrow};
  // Must follow the last line and area, as the scale is taken from what the chart holds by then.
  c.valueRange = fanRange(c);
  return c;
}

// The caller reads low and high out of the band before this test can run, so outlookHtml checks
// row.band itself before calling.
std::string bandCells(const std::optional<stats::Band>& band, double low, double high, const char* cls) {
  if (!band) return tableCell("", cls);
  return tableCell(formatted("%.2f to %.2f", low, high), cls);
}

std::string coverageCell(const std::optional<stats::BandCoverage>& c, double stats::BandCoverage::*share,
                         const char* cls) {
  if (!c) return tableCell("", cls);
  return tableCell(formatted("%.0f %%", 100.0 * (*c).*share), cls);
}

// A change with its sign, or none when it rounds to nothing.
std::string changeText(int m, double change) {
  std::string text = m <= 3 ? formatted("%+.1f %%", change) : formatted("%+.2f pt", change);
  // The test is on the printed text, not the number: -0.004 prints as "-0.00 pt", holds no digit
  // from 1 to 9 and loses its sign.
  if (text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  return text;
}

}  // namespace

// Makes one chart per target, each drawn twice, for the page and for phones. The id stored with it
// is what outlookHtml searches by.
std::vector<DrawnChart> outlookCharts(const MonthlyHistory& h, const Outlook& outlook) {
  std::vector<DrawnChart> charts;
  for (int first = 1; first <= kModelCount; first += 3) {
    const Chart chart = fanChart(h, outlook, first);
    charts.push_back({chartFileName(chart.id), chart.id, svgElement(chart), phoneSvgElement(chart)});
  }
  return charts;
}

std::string outlookHtml(const MonthlyHistory& h, const Outlook& outlook, const std::vector<DrawnChart>& fans) {
  std::string out = "<h2 id=\"outlook\">The outlook as of " + h.longLabel(outlook.asOf) + "</h2>\n";
  out += "<p>Today's forecasts: the program's own (the figures of its forecast report on the same data), the "
         "refitted model's when there is a refit, the baselines and their combinations. Each band is the forecast plus the spread of "
         "its own past errors at that horizon: the 10 % to 90 % quantiles of the errors known now, at most the last "
         "240, make the 80 % band, the 2.5 % to 97.5 % quantiles the 95 % band. Held is how often such a band held "
         "the outcome after December 1989, each month's band built from the errors known then; a share well below "
         "80 % or 95 % says the band is too narrow to believe. The combinations join the model, its refit "
         "and the baselines (the prevailing mean among them): their mean, their median, and a weighting by each "
         "one's past squared errors, the recent ones counting most. The confidence set is that of the months after "
         "1989 on squared errors: at 10 % it keeps the forecasts that cannot be told apart from the best, and a "
         "forecast it leaves out did worse than the best beyond chance. The S&amp;P 500 is in index points, the rates in "
         "percent, inflation as the rise of consumer prices over the twelve months to the month forecast.</p>\n";
  // One section per target: heading, table, then chart. The rows are collected in body first and
  // put in when the table is written.
  for (int first = 1; first <= kModelCount; first += 3) {
    std::string body;
    for (const OutlookRow& row : outlook.rows) {
      if ((row.model - 1) / 3 != (first - 1) / 3) continue;
      body += "<tr data-target=\"" + std::string(targetKey(row.model)) + "\" data-horizon=\"" +
              std::to_string(horizonOf(row.model)) + "\" data-forecast=\"" + outlookSourceKey(row.source) + "\">";
      body += tableCell(horizonShort(row.model), "name") + tableCell(outlookSourceName(row.source), "name");
      body += tableCell(formatted("%.2f", row.value), "value") + tableCell(changeText(row.model, row.change), "change");
      // Without a band the message takes the first band cell and an empty cell the second, so the
      // row still has its nine cells.
      body += row.band ? bandCells(row.band, row.band->low80, row.band->high80, "band80") +
                             bandCells(row.band, row.band->low95, row.band->high95, "band95")
                       : tableCell("too few errors known", "name few") + tableCell("", "band95");
      body += coverageCell(row.coverage, &stats::BandCoverage::inside80, "coverage80") +
              coverageCell(row.coverage, &stats::BandCoverage::inside95, "coverage95") +
              tableCell(row.inConfidenceSet ? (*row.inConfidenceSet ? "kept" : "out") : "", "name in-set") + "</tr>\n";
    }
    // The current figure belongs to the target, so that of its first model serves for all three
    // horizons.
    const double now = outlook.now[static_cast<std::size_t>(first - 1)];
    out += "<h3>" + escapeMarkup(targetName(first)) + ", now " + formatted("%.2f", now) + (first >= 4 ? " %" : "") +
           "</h3>\n";
    out += "<div class=\"wide\"><table class=\"outlook\">\n<tr><th class=\"name\">Horizon</th><th class=\"name\">"
           "Forecast</th><th>Value</th><th>Change</th><th>80 % band</th><th>95 % band</th><th>Held 80 %</th>"
           "<th>Held 95 %</th><th class=\"name\">Confidence set</th></tr>\n" + body + "</table></div>\n";
    // Charts are matched by id and not by position, so their order in fans does not matter; a
    // target without one simply gets no figure.
    for (const DrawnChart& fan : fans)
      if (fan.id == std::string("outlook_") + targetKey(first)) out += chartFigure(fan);
  }
  return out;
}

}  // namespace oxby::backtest
