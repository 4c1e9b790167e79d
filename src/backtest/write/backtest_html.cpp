/*
 * Assembles the backtest's HTML page as one string from scores, statistics, charts and ready-made
 * sections that the caller passes in. Rows are built from cells, tables from rows, and htmlReport
 * joins the parts in their order on the page. A part with nothing to show returns an empty string,
 * so its heading disappears with it. The explanations of the tables go with the out-of-sample
 * part, and the fitted part repeats them only when that part has no such table. The legend of the
 * verdict colours goes in last, by a search of the finished text, so the class names in the cells
 * matter to that search as well as to the style sheet.
 */
#include "backtest/write/backtest_html.h"

#include "backtest/write/report_text.h"
#include "backtest/write/score_files.h"

#include <cmath>
#include <initializer_list>


namespace oxby::backtest {

namespace {

// A figure as the page shows it.
std::string figure(double v, const char* pattern) { return withoutZeroMinus(formatted(pattern, v)); }

// The selectors must match the classes and attributes written further down, such as data-sign in
// the yearly table. Each chart figure holds both a page drawing and a phone drawing; the media
// rule shows the phone one up to 767 px and hides the other, so without it both would appear.
constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; color: #1a1a1a; margin: 24px auto;
       max-width: 1200px; padding: 0 16px; line-height: 1.45; }
p, ul { max-width: 1000px; }
h1 { font-size: 24px; margin-bottom: 4px; }
h2 { font-size: 19px; margin-top: 36px; border-bottom: 1px solid #c8c8c8; padding-bottom: 3px; }
h3 { font-size: 15px; margin: 22px 0 6px; }
p.source { color: #505050; margin-top: 0; }
table { border-collapse: collapse; font-size: 13px; margin: 6px 0 14px; display: block; overflow-x: auto;
        max-width: 100%; }
th, td { padding: 3px 8px; text-align: right; white-space: nowrap; }
th { background: #eef1f5; border-bottom: 1px solid #9aa5b4; font-weight: 600; }
table.headline th, table.scores th, table.refit-vs-fixed th, table.scores td:last-child { white-space: normal; }
table.scores td:last-child { min-width: 9em; }
td.name, th.name { text-align: left; }
tr.model td { border-top: 1px solid #d0d0d0; }
tr.baseline td.name { padding-left: 22px; color: #404040; }
td.better-model, tr.baseline td.name.better-model, p.legend .better-model { color: #005a8c; font-weight: 600; }
td.better-baseline, tr.baseline td.name.better-baseline, p.legend .better-baseline { color: #a63d00; font-weight: 600; }
td.unsure, p.legend .unsure { color: #707070; }
p.legend { font-size: 13px; border-left: 3px solid #c8c8c8; padding-left: 8px; }
td.keeps { white-space: normal; min-width: 200px; }
.few { color: #8a5a00; font-style: italic; }
.implausible { color: #a3002a; }
div.wide { overflow-x: auto; }
figure { margin: 10px 0 22px; overflow-x: auto; }
figure svg { max-width: 100%; height: auto; border: 1px solid #e0e0e0; box-sizing: border-box; }
div.chart-phone { display: none; }
@media (max-width: 767px) {
  div.chart-page { display: none; }
  div.chart-phone { display: block; }
}
div.when-grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(340px, 1fr)); gap: 0 12px; }
div.when-grid figure { margin: 4px 0 12px; }
ul.notes { color: #505050; }
td[data-sign="up"] { background: #e3f0fa; }
td[data-sign="down"] { background: #fbe6d9; color: #7a2e00; }
)";

// baselineRow writes its cells in this column order, and both ask for the absolute-error columns
// before the squared ones. A column added or moved here has to be changed in the row functions
// too.
std::string scoreHead() {
  return "<tr><th class=\"name\">Model, baseline</th><th>Months</th><th>Mean abs error</th><th>RMS error</th>"
         "<th>Hit rate</th><th>Up</th><th>R&sup2; out of sample</th>" + primaryPHeads("abs") + primaryPHeads("squared") +
         "<th class=\"name\">Better, abs / sq</th></tr>\n";
}

// The side that erred less on one loss, with a star where the primary test says so.
std::string sideText(const LossScore& s, bool modelLostLess, const std::string& baseline) {
  // On equal losses the callers pass false, so a tie names the baseline.
  const std::string side = modelLostLess ? "model" : baseline;
  // Checked before the star: a verdict of too dependent gets "?", as in "model ?", whichever side
  // erred less.
  if (s.verdict == Verdict::TooDependent) return side + " ?";
  return side + (decided(s.verdict) ? " *" : "");
}

// The leading space lets the result follow directly on the class attribute of a tr tag. A model's
// own row is made from its no-change score, so it carries the same three keys as the no-change row
// below it; only the class, model or baseline, tells the two apart.
std::string rowKey(const ScoreRow& r) {
  return " data-model=\"" + std::string(modelInfo(r.model).key) + "\" data-period=\"" + periodKey(r.period) + "\" data-baseline=\"" +
         sourceInfo(r.baseline).key + "\"";
}

// The model's own errors and direction figures, read from whichever score row is passed. The hit
// rate and the share of rises are fractions, so 0.625 is shown as "62.5 %", while the errors are
// printed unscaled with the model's unit.
std::string modelRow(const ScoreRow& r) {
  std::string unit = modelInfo(r.model).inPoints() ? " pt" : " %";
  std::string row = "<tr class=\"model\"" + rowKey(r) + ">";
  row += tableCell(escapeMarkup(std::string(modelInfo(r.model).name)), "name") + tableCell(std::to_string(r.months), "months");
  row += tableCell(figure(r.mae, "%.2f") + unit, "mae") + tableCell(figure(r.rmse, "%.2f") + unit, "rmse");
  row += tableCell(figure(100 * r.hitRate, "%.1f") + " %", "hit") +
         tableCell(figure(100 * r.shareUp, "%.1f") + " %", "up");
  // The remaining columns compare the model with a baseline, so they stay blank here unless the
  // sample is too small, which is said once across them.
  row += r.tooFewToJudge() ? "<td colspan=\"5\" class=\"name few\">too few to judge</td>" : "<td></td><td></td><td></td><td></td><td></td>";
  return row + "</tr>\n";
}

// One comparison: the baseline's errors under the model's, then R², the p-values and the verdict.
// The hit rate and share of rises are left blank, as they are given in the model's row.
std::string baselineRow(const ScoreRow& r) {
  std::string unit = modelInfo(r.model).inPoints() ? " pt" : " %";
  std::string row = "<tr class=\"baseline\"" + rowKey(r) + ">";
  row += tableCell(std::string("against ") + sourceInfo(r.baseline).name, "name") + tableCell(std::to_string(r.months), "months");
  row += tableCell(figure(r.baselineMae, "%.2f") + unit, "baseline-mae") +
         tableCell(figure(r.baselineRmse, "%.2f") + unit, "baseline-rmse");
  row += "<td></td><td></td>";
  // This figure is already in percent and is not multiplied by 100, unlike the hit rate. A value
  // that is infinite or not a number is shown as "-".
  row += tableCell(std::isfinite(r.r2os) ? figure(r.r2os, "%.1f") + " %" : "-", "r2-os");
  row += primaryPCells(r.absolute, "abs") + primaryPCells(r.squared, "sq");
  // The p-values are still shown for a short sample, but the row ends here without naming a side,
  // so no verdict colour is given.
  if (r.tooFewToJudge()) return row + tableCell("too few to judge", "name few") + "</tr>\n";
  const bool decidedAny = decided(r.absolute.verdict) || decided(r.squared.verdict);
  const std::string text = sideText(r.absolute, r.mae < r.baselineMae, sourceInfo(r.baseline).name) + " / " +
                           sideText(r.squared, r.rmse < r.baselineRmse, sourceInfo(r.baseline).name);
  // One decided loss is enough for a colour; modelBetter() then picks which. With only the
  // absolute errors decided, the text can read "model * / model" and the whole cell is blue.
  const char* cls = !decidedAny ? "name unsure" : r.modelBetter() ? "name better-model" : "name better-baseline";
  return row + tableCell(escapeMarkup(text), cls) + "</tr>\n";
}

constexpr const char* kVerdictLegend =
    "<p class=\"legend\">The colours of the verdicts: <span class=\"better-model\">blue, the model</span> or "
    "<span class=\"better-baseline\">orange, the baseline</span> erred less and the primary test says so at 5 % "
    "(*); <span class=\"unsure\">grey</span>, the test finds no difference or the errors are too dependent to "
    "judge (?).</p>\n";

// The page with the legend of the verdict colours just before the first table that
// shows them, wherever that table is.
std::string withVerdictLegend(std::string page) {
  // npos is the largest value of its type, so min passes over the classes that do not occur and
  // leaves the earliest that does. The whole page is searched, including the sections handed in
  // ready-made.
  std::size_t first = std::string::npos;
  for (const char* cls : {"class=\"name better-model\"", "class=\"name better-baseline\"", "class=\"name unsure\""})
    first = std::min(first, page.find(cls));
  // Searching backwards from the coloured cell finds the opening of the table that holds it.
  std::size_t table = first == std::string::npos ? first : page.rfind("<table", first);
  if (table == std::string::npos) return page;
  const std::string box = "<div class=\"wide\">";
  // Step back over the scrolling box when it opens directly before the table, so that the legend
  // stands above the box and does not scroll sideways with it.
  if (table >= box.size() && page.compare(table - box.size(), box.size(), box) == 0) table -= box.size();
  return page.insert(table, kVerdictLegend);
}

// The 5 % level, the 8 blocks and the 24 months are plain text here, while the verdicts and
// tooFewToJudge() decide by themselves. A change to those limits must be copied into this wording.
constexpr const char* kScoresExplained =
    "<p>Errors of the S&amp;P 500 and of inflation are in percent change, those of the bond and bill rates in "
    "percentage points (pt). The hit rate is the share of outcomes whose direction the model called right; "
    "a flat outcome is a miss. Up is the share of outcomes that rose. Each model is set against no change and, "
    "for the S&amp;P 500, its drift over the last ten years, for inflation last year's inflation continuing. "
    "Each is also set against its prevailing mean, the mean outcome over the pairs a refit would use. "
    "R&sup2; out of sample is 1 less the model's squared errors over the baseline's. The p-values are those of "
    "the primary test of the absolute and of the squared errors, which allows for overlapping forecasts and "
    "for errors that stay alike for months on end: each is read against two simulations of no difference, "
    "errors that follow their own first-order autocorrelation (AR(1)) and the errors themselves resampled in "
    "blocks (bootstrap); the larger p, in bold, is the one the verdict rests on. * marks a difference the "
    "test finds beyond chance at 5 % under both; ? marks errors too dependent to judge, where the bootstrap "
    "has fewer than 8 blocks. Fewer than 24 months are too few to judge by.</p>\n";

// The score tables of the periods given, each under its own heading.
std::string scoreTables(const std::vector<ScoreRow>& rows, std::initializer_list<Period> periods) {
  std::string out;
  for (Period p : periods) {
    if (!periodShown(rows, p)) continue;
    std::string body;
    for (const ScoreRow& r : rows) {
      if (r.period != p) continue;
      // The model's row is written when its no-change score comes up, so that score must come
      // first among the model's rows for the period; otherwise other baselines would stand above
      // the model they belong to.
      if (r.baseline == SourceId::NoChange) body += modelRow(r);
      body += baselineRow(r);
    }
    if (body.empty()) continue;
    out += "<h3>" + std::string(periodWords(p, PeriodWords::PageScores)) + "</h3>\n<div class=\"wide\"><table class=\"scores\">\n" + scoreHead() + body + "</table></div>\n";
  }
  return out;
}

// A missing value still gives an empty cell, which keeps the later columns in place. The scale
// turns fractions into percent: 0.0734 with scale 100 and "%.1f" becomes "7.3 %".
std::string statsCell(const std::optional<double>& v, const char* cls, const char* pattern, double scale,
                      const char* unit) {
  if (!v) return tableCell("", cls);
  return tableCell(figure(scale * *v, pattern) + unit, cls);
}

constexpr const char* kPortfoliosExplained =
    "<p>Each portfolio is bought in December and held untraded for twelve months. Growth is what 100 grew to; "
    "the return is per year (geometric); volatility is that of the monthly returns, per year; the worst year "
    "runs December to December; the drawdown is the deepest fall of the month-end value; the Sharpe ratio is "
    "the return above bills over the volatility; real is the return after consumer prices; turnover is the "
    "share of the money moved each December. Fewer than eight Decembers are too few to judge by.</p>\n";

// All years together count as held only if bothPeriodsHeld agrees, even when there are rows for
// them.
bool periodHeld(const std::vector<PortfolioStats>& stats, Period p) {
  if (p == Period::All && !bothPeriodsHeld(stats)) return false;
  for (const PortfolioStats& s : stats)
    if (s.period == p) return true;
  return false;
}

// The portfolio tables of the periods given that hold years.
std::string portfolioTables(const std::vector<PortfolioStats>& stats, std::initializer_list<Period> periods) {
  std::string out;
  for (Period p : periods) {
    if (!periodHeld(stats, p)) continue;
    bool first = true;
    for (const PortfolioStats& s : stats) {
      if (s.period != p) continue;
      // The heading needs the number of years, so it is written on reaching the period's first
      // row, and that row's count and its "too few" mark stand for the whole table.
      if (first) {
        first = false;
        out += "<h3>" + std::string(periodWords(s.period, PeriodWords::PagePortfolios)) + formatted(", %d years", s.years);
        if (s.years < kFewestDecembersToJudge) out += " <span class=\"few\">(too few to judge)</span>";
        out += "</h3>\n<div class=\"wide\"><table class=\"portfolio-stats\">\n<tr><th class=\"name\">Portfolio</th><th>Growth of 100</th>"
               "<th>Return</th><th>Volatility</th><th>Worst year</th><th>Drawdown</th><th>Sharpe</th><th>Real</th>"
               "<th>Turnover</th></tr>\n";
      }
      out += "<tr data-portfolio=\"" + portfolioKey(s.portfolio) + "\" data-period=\"" + periodKey(s.period) + "\">";
      out += tableCell(escapeMarkup(portfolioTitle(s.portfolio)), "name") + statsCell(s.growth, "growth", "%.0f", 1, "");
      out += statsCell(s.annualReturn, "annual_return", "%.1f", 100, " %");
      out += statsCell(s.volatility, "volatility", "%.1f", 100, " %");
      out += statsCell(s.worstYear, "worst_year", "%.1f", 100, " %");
      out += statsCell(s.maxDrawdown, "max_drawdown", "%.1f", 100, " %");
      out += statsCell(s.sharpe, "sharpe", "%.2f", 1, "");
      out += statsCell(s.realReturn, "real_return", "%.1f", 100, " %");
      out += statsCell(s.turnover, "turnover", "%.1f", 100, " %");
      out += "</tr>\n";
    }
    // periodHeld has found at least one row of this period, so the table closed here was opened
    // above.
    out += "</table></div>\n";
  }
  return out;
}

std::string weightsText(const Holdings& w) {
  // Each share is rounded by itself and cash is left out, so the three need not add up to 100:
  // weights of 0.6, 0.3 and 0.05 give "60/30/5".
  return formatted("%.0f/%.0f/%.0f", 100 * w.weight[kStocks], 100 * w.weight[kBonds], 100 * w.weight[kBills]);
}

// The first portfolio's years set the rows, and the same index is used in every other track. All
// tracks must therefore hold the same Decembers in the same order.
std::string yearsSection(const MonthlyHistory& h, const PortfolioTracks& tracks) {
  const std::vector<HeldYear>& first = tracks.front().years;
  if (first.empty()) return {};
  std::string out = "<h2>Year by year</h2>\n<p>The suggested weights in stocks/bonds/bills (%, the rest cash) and "
                    "what each portfolio returned in the twelve months after the December it was bought: gains on "
                    "blue, losses on orange.</p>\n";
  out += "<div class=\"wide\"><table class=\"years\">\n<tr><th class=\"name\">December</th><th>Conservative</th><th>Return</th>"
         "<th>Aggressive</th><th>Return</th><th>Bills</th><th>Bonds</th><th>Stocks</th><th>60/40</th></tr>\n";
  auto returnOf = [&](PortfolioKind kind, std::size_t i) {
    return figure(100 * tracks[static_cast<std::size_t>(kind)].years[i].yearReturn(), "%.1f") + " %";
  };
  // A year's return cell, marked by its sign for the colours of gains and losses.
  auto returnCell = [&](PortfolioKind kind, std::size_t i) {
    const std::string text = returnOf(kind, i);
    // The sign is read from the rounded text, so the colour agrees with the figure shown: a return
    // of 0.0004 prints as "0.0 %", has no digit from 1 to 9 and is flat, while -0.012 prints as
    // "-1.2 %" and is down. Flat cells have no colour rule.
    const char* sign = text[0] == '-' ? "down" : text.find_first_of("123456789") == std::string::npos ? "flat" : "up";
    return "<td class=\"" + portfolioKey(kind) + "_return\" data-sign=\"" + sign + "\">" + text + "</td>";
  };
  for (std::size_t i = 0; i < first.size(); ++i) {
    out += "<tr data-december=\"" + h.label(first[i].december) + "\">" + tableCell(h.label(first[i].december), "name");
    for (PortfolioKind kind : {PortfolioKind::Conservative, PortfolioKind::Aggressive}) {
      out += tableCell(weightsText(tracks[static_cast<std::size_t>(kind)].years[i].weights), "weights");
      out += returnCell(kind, i);
    }
    for (PortfolioKind kind : {PortfolioKind::Bills, PortfolioKind::Bonds, PortfolioKind::Stocks,
                               PortfolioKind::StocksBonds6040})
      out += returnCell(kind, i);
    out += "</tr>\n";
  }
  return out + "</table></div>\n";
}

std::string figureOf(const DrawnChart& chart) { return chartFigure(chart); }

// The charts follow the order of the ids, not that of the vector, and an id without a chart adds
// nothing. Whole ids are compared, so "growth" does not also bring in "growth_out_of_sample".
std::string chartsOf(const std::vector<DrawnChart>& charts, std::initializer_list<const char*> ids) {
  std::string out;
  for (const char* id : ids)
    for (const DrawnChart& chart : charts)
      if (chart.id == id) out += figureOf(chart);
  return out;
}

// Told by the start of the id, which covers the variants for each period. A chart whose id starts
// otherwise is placed among the model charts, so a new kind of portfolio chart needs its prefix
// added here.
bool isPortfolioChart(const DrawnChart& chart) {
  return chart.id.starts_with("growth") || chart.id.starts_with("drawdowns") || chart.id.starts_with("rolling");
}

std::string modelCharts(const std::vector<DrawnChart>& charts) {
  std::string out;
  for (const DrawnChart& chart : charts)
    if (!isPortfolioChart(chart)) out += figureOf(chart);
  if (out.empty()) return out;
  return "<h3>Predicted and realised</h3>\n<p>Each prediction is drawn at the month it is for, against what happened "
         "by then; the scale is that of what happened, and a prediction beyond it is held at the edge and marked "
         "with a triangle. A rate carried forward unchanged also follows the realised rate, some months late, so "
         "each rate is drawn with that no-change forecast too, and its predicted changes against the changes that "
         "followed.</p>\n" + out;
}

bool anyScores(const std::vector<ScoreRow>& rows, Period p) {
  for (const ScoreRow& r : rows)
    if (r.period == p) return true;
  return false;
}

// The months after the fitted period: what a user of the models could have had.
std::string outOfSamplePart(const HtmlReportInputs& in) {
  std::string body = scoreTables(in.scores, {Period::OutOfSample});
  // The section passed in as whenSection appears only together with score tables.
  if (!body.empty()) body = std::string(kScoresExplained) + body + in.whenSection;
  if (periodHeld(in.portfolioStats, Period::OutOfSample)) {
    body += "<h3>The portfolios</h3>\n" + std::string(kPortfoliosExplained) +
            portfolioTables(in.portfolioStats, {Period::OutOfSample});
    body += in.tearSheets;
    body += chartsOf(in.charts, {"growth_out_of_sample", "drawdowns_out_of_sample", "rolling_volatility",
                                 "rolling_sharpe"});
  }
  if (body.empty()) return {};
  return "<h2 id=\"out-of-sample\">Out of sample: after December 1989</h2>\n<p>The models were fitted on the "
         "months up to December 1989; every outcome after it is one they had not seen.</p>\n" + body;
}

// The months the models were fitted on, and all months together; the tables'
// explanations unless the months out of sample gave them already.
std::string fittedPart(const HtmlReportInputs& in) {
  std::string body = scoreTables(in.scores, {Period::Fitted, Period::All});
  // Needed only when the out-of-sample part had no scores to explain; the portfolios' explanation
  // below follows the same rule.
  if (!anyScores(in.scores, Period::OutOfSample) && !body.empty()) body = std::string(kScoresExplained) + body;
  const std::string portfolios = portfolioTables(in.portfolioStats, {Period::Fitted, Period::All});
  if (!portfolios.empty()) {
    body += "<h3>The portfolios</h3>\n";
    if (!periodHeld(in.portfolioStats, Period::OutOfSample)) body += kPortfoliosExplained;
    body += portfolios + chartsOf(in.charts, {"growth", "drawdowns"});
  }
  if (body.empty()) return {};
  return "<h2 id=\"fitted\">The fitted period, and all months</h2>\n<p>Outcomes up to December 1989 fall in the "
         "months the models' coefficients were estimated on, so these figures flatter them.</p>\n" + body;
}

}  // namespace

// The source name and the notes are plain text and are escaped here, whereas the sections passed
// in are inserted as they are and must already be valid markup. The history must hold at least
// three months, because the source line names the month two before the last: with 120 months,
// indexes 119 and 117.
std::string htmlReport(const HtmlReportInputs& in) {
  const MonthlyHistory& h = in.history;
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>OXBY backtest</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
  out += "<h1>OXBY backtest</h1>\n<p class=\"source\">" + escapeMarkup(in.sourceName) + "<br>Data " +
         h.longLabel(0) + " to " + h.longLabel(h.length() - 1) + " (consumer prices and unemployment to " +
         h.longLabel(h.length() - 3) + ")</p>\n";
  if (!h.notes.empty()) {
    out += "<ul class=\"notes\">\n";
    for (const std::string& note : h.notes) out += "<li>" + escapeMarkup(note) + "</li>\n";
    out += "</ul>\n";
  }
  out += in.summarySection;
  out += in.outlookSection;
  // This part has to come before the fitted one, which leaves out explanations on the
  // understanding that the reader has already met them here.
  const std::string outOfSample = outOfSamplePart(in);
  out += outOfSample;
  out += modelCharts(in.charts);
  out += in.refitSection;
  out += fittedPart(in);
  out += yearsSection(h, in.tracks);
  out += "</body>\n</html>\n";
  // Done last, since the first coloured table can lie in any of the sections joined above.
  return withVerdictLegend(std::move(out));
}

}  // namespace oxby::backtest
