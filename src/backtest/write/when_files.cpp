/*
 * Turns month-by-month comparisons of forecasts with their baselines into a CSV text, drawn charts
 * and an HTML section. whenCsv writes the points as they come, while whenCharts groups the series
 * by model and draws one chart per figure, leaving out values that are not finite. whenHtml later
 * finds each model's charts by the ending of their ids, so the id built in whenChart links the two
 * steps. No state is kept between calls.
 */
#include "backtest/write/when_files.h"

#include "backtest/catalogue/record_lines.h"
#include "backtest/write/report_text.h"

#include <algorithm>
#include <cmath>

namespace oxby::backtest {

std::string whenCsv(const MonthlyHistory& h, const std::vector<WhenSeries>& series) {
  std::string out =
      "model,forecast,baseline,month,forecast_month,error,baseline_error,cumulative_squared_error_gain,"
      "rolling_r2_oos,rolling_cer_gain\n";
  for (const WhenSeries& s : series) {
    const std::string keys = std::string(modelInfo(s.model).key) + "," + sourceInfo(s.forecast).key + "," +
                             sourceInfo(s.baseline).key + ",";
    for (const WhenPoint& p : s.points) {
      // A negative forecastMonth marks a point without a forecast month; its field stays empty so
      // the later columns keep their places.
      out += keys + h.label(p.k) + "," + (p.forecastMonth >= 0 ? h.label(p.forecastMonth) : std::string()) + ",";
      out += fullNumber(p.error) + "," + fullNumber(p.baselineError) + "," + fullNumber(p.cumulativeGain) + "," +
             fullNumber(p.rollingR2) + "," + fullNumber(p.rollingCerGain) + "\n";
    }
  }
  return out;
}

namespace {

// One of the three figures of a series, at the middle of its month.
enum class WhenFigure { Cumulative, RollingR2, RollingCer };

double valueOf(const WhenPoint& p, WhenFigure f) {
  switch (f) {
    case WhenFigure::Cumulative: return p.cumulativeGain;
    case WhenFigure::RollingR2: return p.rollingR2;
    case WhenFigure::RollingCer: return p.rollingCerGain;
  }
  return p.cumulativeGain;
}

struct FigureText {
  // Must end in an underscore: the model's key follows it, as in "when_r2os_" + "sp500_3m", and
  // whenHtml searches for "_" plus the key.
  const char* idPrefix;
  const char* title;  // after "S&P 500, 3 months: "
  const char* yLabel;
  const char* xLabel;
};

FigureText textOf(WhenFigure f) {
  switch (f) {
    case WhenFigure::Cumulative:
      return {"when_", "squared error saved against ", "squared errors saved, summed", "month of the outcome"};
    case WhenFigure::RollingR2:
      return {"when_r2os_", "R\u00b2 out of sample against ", "R\u00b2 out of sample, last 120 months, %",
              "month of the outcome"};
    case WhenFigure::RollingCer:
      return {"when_cer_", "CER gain over timing by ", "CER gain, last 120 months, % a year", "month of the return"};
  }
  return {"when_", "", "", ""};
}

// A ten-year R² far below zero says no more than one of -50 %: the scale keeps to
// where forecasts are told apart, and a line beyond it is held at the edge.
constexpr double kLowestR2Shown = -50;

// The chart's values, zero among them so a reader sees at once where the forecast did
// better than its baseline.
std::pair<double, double> rangeWithZero(const Chart& c) {
  // Starting both ends at zero puts zero in the range even when the values lie on one side of it:
  // 2 to 5 gives 0 to 5.
  double lo = 0;
  double hi = 0;
  for (const ChartLine& line : c.lines)
    for (auto [x, y] : line.points) {
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
  return {lo, hi};
}

// The family must not be empty, and its series should share one model and baseline, because the
// first one supplies the id, title and unit for the whole chart.
Chart whenChart(const MonthlyHistory& h, const std::vector<const WhenSeries*>& family, WhenFigure f) {
  const WhenSeries& first = *family.front();
  const Model& model = modelInfo(first.model);
  const FigureText text = textOf(f);
  Chart c;
  c.id = std::string(text.idPrefix) + model.key;
  c.title = std::string(model.name) + ": " + text.title + sourceInfo(first.baseline).words;
  c.yLabel = text.yLabel;
  if (f == WhenFigure::Cumulative) c.yLabel += model.inPoints() ? ", pt\u00b2" : ", %\u00b2";
  c.xLabel = text.xLabel;
  for (const WhenSeries* s : family) {
    const LineStyle style = recordLineStyle(s->forecast);
    ChartLine line{sourceInfo(s->forecast).outlookName, style.colour, {}, style.width, style.dash, true};
    for (const WhenPoint& p : s->points) {
      const double v = valueOf(p, f);
      // Months count from 1, so January lands at 0.5/12 of its year. Values that are not finite
      // are dropped before rangeWithZero compares them.
      if (std::isfinite(v)) line.points.emplace_back(h.yearOf(p.k) + (h.monthOf(p.k) - 0.5) / 12.0, v);
    }
    // A series without a finite value adds no line, and whenCharts drops a chart left with none.
    if (!line.points.empty()) c.lines.push_back(std::move(line));
  }
  c.valueRange = rangeWithZero(c);
  if (f == WhenFigure::RollingR2) {
    // Only the lower end is raised: a minimum of -180 becomes -50, while -12 stays.
    c.valueRange->first = std::max(c.valueRange->first, kLowestR2Shown);
    c.clippedNote = "R\u00b2 below -50 %, held at the edge";
  }
  return c;
}

// The series of each model, in the order of the models.
std::vector<std::vector<const WhenSeries*>> byModel(const std::vector<WhenSeries>& series) {
  std::vector<std::vector<const WhenSeries*>> out;
  for (const WhenSeries& s : series) {
    // Only neighbours are compared, so the series of one model must stand together: models 1, 1, 2
    // make two groups, but 1, 2, 1 would make three. The groups hold pointers into the caller's
    // vector, which must outlive them.
    if (out.empty() || out.back().front()->model != s.model) out.emplace_back();
    out.back().push_back(&s);
  }
  return out;
}

}  // namespace

std::vector<DrawnChart> whenCharts(const MonthlyHistory& h, const std::vector<WhenSeries>& series) {
  std::vector<DrawnChart> charts;
  for (const std::vector<const WhenSeries*>& family : byModel(series)) {
    // One series with a CER gain is enough for the model to get the third chart.
    const bool cer = std::any_of(family.begin(), family.end(), [](const WhenSeries* s) { return s->hasCerGain; });
    for (WhenFigure f : {WhenFigure::Cumulative, WhenFigure::RollingR2, WhenFigure::RollingCer}) {
      if (f == WhenFigure::RollingCer && !cer) continue;
      const Chart chart = whenChart(h, family, f);
      if (chart.lines.empty()) continue;
      charts.push_back({chartFileName(chart.id), chart.id, svgElement(chart), phoneSvgElement(chart)});
    }
  }
  return charts;
}

namespace {

// The 120-month window is only described here and in the labels of textOf; the rolling values
// arrive already computed, so a changed window needs both texts changed.
constexpr const char* kWhenExplained =
    "<p>One figure for all the months out of sample hides when a forecast had its edge. For each model, every "
    "forecast is set against the model's best baseline out of sample, the one with the smallest squared error. "
    "The first chart sums, month by month, the baseline's squared error less the forecast's: a line that rises is "
    "a forecast gaining, one that falls is the baseline gaining, and a line that ends above zero saved squared "
    "error overall. The second gives R&sup2; out of sample over the latest 120 outcomes (ten years), the third, "
    "for the S&amp;P 500, the certainty-equivalent gain over the latest 120 months of timing stocks by the "
    "forecast rather than by the baseline, in percent a year. The series are in backtest-when.csv.</p>\n";

}  // namespace

std::string whenHtml(const std::vector<DrawnChart>& charts) {
  std::string grids;
  for (int m = 1; m <= kModelCount; ++m) {
    const std::string key = modelInfo(m).key;
    std::string figures;
    // The match is on the id's ending, so no model key may equal the part of another key that
    // follows an underscore.
    for (const DrawnChart& chart : charts)
      if (chart.id.ends_with("_" + key)) figures += "<figure>\n" + chart.phoneSvg + "</figure>\n";
    if (!figures.empty()) grids += "<div class=\"when-grid\" data-model=\"" + key + "\">\n" + figures + "</div>\n";
  }
  // Without a matching chart the heading and explanation are left out too.
  if (grids.empty()) return grids;
  return "<h3 id=\"when\">When the forecasts gained</h3>\n" + std::string(kWhenExplained) + grids;
}

}  // namespace oxby::backtest
