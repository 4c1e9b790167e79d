/*
 * Turns one Outlook into a CSV, a terminal table, a fan chart for each target and a section of the
 * HTML page. Each output walks the outlook's rows and looks up a row's target and horizon through
 * its model number, which counts from 1, while the array of current figures counts from 0. The
 * terminal table opens a new block whenever the target changes, so rows of one target must stand
 * together; the charts and the page pick their rows by target instead. The charts are drawn first
 * and then passed to the page, which finds them by their id. Bands, coverage and tests are
 * optional, and each output has its own way to show that one is absent.
 */
#include "backtest/write/outlook_files.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "backtest/write/report_text.h"
#include "backtest/write/svg_chart.h"

namespace oxby::backtest {

namespace {

// The fan chart shows the last five years before today's forecasts.
constexpr int kFanHistoryMonths = 60;


const TargetInfo& targetOf(int m) { return modelInfo(m).targetInfo(); }

// "above" or "below" where the band leaves out the forecast, and the share of the
// band's errors that ran that way, in percent.
std::string leanCells(const std::optional<stats::BandLean>& lean) {
  // Two empty cells, for direction and share. The cell helpers here that start with a comma bring
  // their own separators, so an absent value must give as many commas as a present one.
  if (!lean) return ",,";
  return std::string(",") + (lean->above ? "above" : "below") + "," + fullNumber(100.0 * lean->share);
}

// Declared ahead because calibratedCells uses it before its definition. The member pointer says
// which of the two shares to read.
std::string percentNumber(const std::optional<stats::BandCoverage>& c, double stats::BandCoverage::*share);

// The calibrated bands, the miss levels they were drawn at (0 to 1), and their coverage.
std::string calibratedCells(const OutlookRow& row) {
  std::string out;
  if (row.calibrated) {
    const stats::Band& b = row.calibrated->band;
    for (double v : {b.low80, b.high80, b.low95, b.high95, row.calibrated->miss80, row.calibrated->miss95})
      out += "," + fullNumber(v);
  } else {
    // Six empty cells: four band ends and two miss levels. The coverage after them is tested on
    // its own.
    out += ",,,,,,";
  }
  return out + "," + percentNumber(row.calibratedCoverage, &stats::BandCoverage::inside80) + "," +
         percentNumber(row.calibratedCoverage, &stats::BandCoverage::inside95);
}

std::string optionalNumber(const std::optional<double>& v) { return v ? fullNumber(*v) : std::string(); }

// The PITs' histogram in tenths, counts joined by spaces: "12 30 41 ...".
std::string tenthsText(const std::array<int, 10>& tenths) {
  std::string out;
  // Blanks rather than commas keep the ten counts within one CSV cell.
  for (int n : tenths) out += (out.empty() ? "" : " ") + std::to_string(n);
  return out;
}

// Fills five cells: two hit-rate p values, then F, p and the tenths of the PIT. Either p may be
// empty by itself, and the PIT's three cells are empty together.
std::string testCells(const std::optional<stats::BandTests>& t) {
  if (!t) return ",,,,,";
  std::string out = "," + optionalNumber(t->hitP80) + "," + optionalNumber(t->hitP95);
  if (!t->pit) return out + ",,,";
  return out + "," + fullNumber(t->pit->f) + "," + fullNumber(t->pit->p) + "," + tenthsText(t->pit->tenths);
}

// The number of errors and the flag for few of them are written only where a band exists;
// otherwise both cells are empty, so that a missing band does not read as a 0.
std::string fewCells(const OutlookRow& row) {
  if (!row.band) return ",,";
  return "," + std::to_string(row.bandErrors) + "," + (row.fewErrors ? "1" : "0");
}

// Shares are fractions, so 0.8 is written as 80; no coverage gives an empty cell.
std::string percentNumber(const std::optional<stats::BandCoverage>& c, double stats::BandCoverage::*share) {
  return c ? fullNumber(100.0 * (*c).*share) : std::string();
}

}  // namespace

// Writes 32 cells a row, in the header's order. The helpers for lean, calibration, tests and few
// errors add 2, 8, 5 and 2 of them, so a change in one of these needs the same change in the
// header.
std::string outlookCsv(const MonthlyHistory& h, const Outlook& outlook) {
  std::string out =
      "target,horizon,as_of,forecast,value,change,low80,high80,low95,high95,coverage80,coverage95,in_confidence_set,outcomes_ran,"
      "outcomes_ran_share,calibrated_low80,calibrated_high80,calibrated_low95,calibrated_high95,calibrated_miss80,"
      "calibrated_miss95,calibrated_coverage80,calibrated_coverage95,hit_rate_p80,hit_rate_p95,pit_f,pit_p,"
      "pit_tenths,band_errors,few_errors,plausible,reason\n";
  for (const OutlookRow& row : outlook.rows) {
    out += std::string(targetOf(row.model).key) + "," + std::to_string(modelInfo(row.model).horizon) + "," +
           h.label(outlook.asOf) + "," + sourceInfo(row.source).key + "," + fullNumber(row.value) + "," + fullNumber(row.change);
    if (row.band) {
      for (double v : {row.band->low80, row.band->high80, row.band->low95, row.band->high95}) out += "," + fullNumber(v);
    } else {
      out += ",,,,";
    }
    // The confidence set has three states: 1 for kept, 0 for left out, and an empty cell where
    // nothing is known about the forecast.
    out += "," + percentNumber(row.coverage, &stats::BandCoverage::inside80) + "," +
           percentNumber(row.coverage, &stats::BandCoverage::inside95) + "," +
           (row.inConfidenceSet ? (*row.inConfidenceSet ? "1" : "0") : "") + leanCells(row.lean) +
           calibratedCells(row) + testCells(row.coverageTests) + fewCells(row) + "," + (row.plausible ? "1" : "0") +
           "," + row.reason + "\n";
  }
  return out;
}

namespace {

// Both shares in whole percents, so 0.78 and 0.94 give "78/94"; a dash stands for no coverage.
std::string held(const std::optional<stats::BandCoverage>& c) {
  if (!c) return "-";
  return formatted("%.0f/%.0f", 100 * c->inside80, 100 * c->inside95);
}

std::string horizonShort(int m) { return std::to_string(modelInfo(m).horizon) + "m"; }

// A target's latest figure with the month it is of: "in Nov 2025: 4.70 %", or for
// inflation "over the year to Sep 2025: 3.01 %".
std::string latestFigure(const MonthlyHistory& h, const Outlook& outlook, int m) {
  const Model& model = modelInfo(m);
  const double now = outlook.now[static_cast<std::size_t>(m - 1)];
  // Inflation is labelled with the month its prices are of, which lies the model's lag before the
  // outlook's month: a lag of 2 turns Nov 2025 into Sep 2025.
  if (model.target == Target::CPI)
    return "over the year to " + h.longLabel(outlook.asOf - model.lag()) + formatted(": %.2f %%", now);
  const std::string figure = model.inPoints() ? formatted("%.2f %%", now) : formatted("%.2f", now);
  return "in " + h.longLabel(outlook.asOf) + ": " + figure;
}

// The band ends of a target's rows, empirical and calibrated, take 7 characters each, so that a row keeps to 80
// columns: with two decimals where every end of the target's bands fits, else with
// fewer (an S&P 500 band reaching 10657.5). Ends that fit with none are shown whole
// and push the row wider rather than run into the next figure.
int bandDecimals(const Outlook& outlook, Target target) {
  // Tries two decimals, then one, over all band ends of the target, so that its rows share one
  // format and line up. 10657.52 takes 8 characters and fails, while 10657.5 takes 7 and passes. A
  // target without any band keeps two decimals.
  for (int decimals : {2, 1}) {
    bool fits = true;
    for (const OutlookRow& row : outlook.rows) {
      if (modelInfo(row.model).target != target) continue;
      // A null pointer stands for a band the row does not have and is passed over below.
      for (const stats::Band* band : {row.band ? &*row.band : nullptr, row.calibrated ? &row.calibrated->band : nullptr}) {
        if (!band) continue;
        for (double v : {band->low80, band->high80, band->low95, band->high95})
          fits = fits && formatted("%.*f", decimals, v).size() <= 7;
      }
    }
    if (fits) return decimals;
  }
  return 0;
}

// The terminal's note under a target's table on a row beyond the data: "* 12m refitted
// model: ...", wrapped at 79 columns and indented under its first word.
std::string implausibleNote(const OutlookRow& row) {
  const std::string text = horizonShort(row.model) + " " + sourceInfo(row.source).outlookName + ": " + row.reason;
  std::string out;
  std::string line = "*";
  for (const std::string& word : wrappedWords(text)) {
    // The length test keeps a line that holds only its marker or indent from being put out empty,
    // so a very long word stays on that line.
    if (line.size() > 2 && line.size() + 1 + word.size() > 79) {
      out += line + "\n";
      // One blank here and one before each word make the two-blank indent that matches "* " on the
      // first line.
      line = " ";
    }
    line += " " + word;
  }
  return out + line + "\n";
}

// "drawn from 219 errors; 240 would hold its share".
std::string fewWords(const OutlookRow& row) {
  // The number of errors wanted grows in step with the horizon.
  const int h = modelInfo(row.model).horizon;
  return formatted("drawn from %d errors; %d would hold its share", row.bandErrors, stats::kErrorsPerMonthOfHorizon * h);
}

std::string pWords(const std::optional<double>& p) { return p ? formatted("%.2f", *p) : std::string("-"); }

// "hit rate p 0.30 / 0.09, PIT F 0.77 (p 0.60)": the tests of the held shares.
std::string testWords(const stats::BandTests& t) {
  // A hit rate without a p shows a dash, while a missing PIT drops its whole part of the sentence.
  std::string out = "hit rate p " + pWords(t.hitP80) + " / " + pWords(t.hitP95);
  if (t.pit) out += formatted(", PIT F %.2f (p %.2f)", t.pit->f, t.pit->p);
  return out;
}

}  // namespace

// Shared by the terminal table and the page, so that both describe a lean in the same words.
std::string leanWords(const stats::BandLean& lean) {
  return formatted("outcomes ran %s the forecast in %.0f %% of months",
                   lean.above ? "above" : "below", 100.0 * lean.share);
}

namespace {

}  // namespace

// Prints each row with up to four lines about it beneath: the calibrated bands, few errors, the
// tests and the lean. Notes on implausible rows are held back until their target's block is
// complete.
std::string outlookTable(const MonthlyHistory& h, const Outlook& outlook) {
  std::string out = "OUTLOOK AS OF " + h.longLabel(outlook.asOf) + ", with bands from each forecast's own errors\n";
  out += "The 80 % and 95 % bands are the spread of the errors of up to 240 earlier\n"
         "forecasts known now; held is the share of the outcomes after Dec 1989 that\n"
         "fell inside the band built at their month (80 % band / 95 % band, in %);\n"
         "set says whether the confidence set of the months after 1989 on squared\n"
         "errors keeps the forecast among those that cannot be told from the best;\n"
         "* marks a forecast or band beyond anything the target did in the data;\n"
         "calibrated bands widen or narrow month by month to hold their share;\n"
         "held tested: p of the hit rates (80 % / 95 %) and of the PIT's uniformity\n";
  // Null at first, so that the first row opens a block.
  const TargetInfo* target = nullptr;
  int decimals = 2;
  std::string notes;  // on the rows beyond the data, under their target's table
  for (const OutlookRow& row : outlook.rows) {
    const Model& model = modelInfo(row.model);
    // Compares addresses, not contents, so targetInfo() must return the same object for all models
    // of a target. The notes of the block before go out here; those of the last block are added
    // after the loop.
    if (&model.targetInfo() != target) {
      out += notes;
      notes.clear();
      target = &model.targetInfo();
      // Fixed once for the block, before its first row is printed.
      decimals = bandDecimals(outlook, model.target);
      out += "\n" + std::string(target->name) + " " + latestFigure(h, outlook, row.model) + "\n";
      out += formatted("%-4s%-18s%9s  %-15s  %-15s  %-7s  %s\n", "", "Forecast", "Value", "   80 % band",
                       "   95 % band", "Held", "Set");
    }
    // Two blanks and 32 characters make 34, the width of the two formatted bands (2 + 15 + 2 +
    // 15), so the Held column stays in place without a band.
    std::string bands = formatted("  %-32s", "too few errors known for a band");
    if (row.band)
      bands = formatted("  %7.*f %-7.*f  %7.*f %-7.*f", decimals, row.band->low80, decimals, row.band->high80, decimals,
                        row.band->low95, decimals, row.band->high95);
    const char* kept = row.inConfidenceSet ? (*row.inConfidenceSet ? "yes" : "no") : "-";
    // The star takes the fourth column, after the horizon. With names within 18 characters and
    // band ends within 7, a row ending in "yes" comes to 79 columns: 4 + 18 + 9 + 34 + 9 + 5.
    out += formatted("%-3s%c%-18s%9.2f", horizonShort(row.model).c_str(), row.plausible ? ' ' : '*',
                     sourceInfo(row.source).outlookName, row.value) +
           bands + formatted("  %-7s  %s", held(row.coverage).c_str(), kept) + "\n";
    if (!row.plausible) notes += implausibleNote(row);
    if (row.calibrated) {
      const stats::Band& b = row.calibrated->band;
      // The same widths as the row above, with the value left blank because the calibrated bands
      // belong to the same forecast.
      out += formatted("%-4s%-18s%9s  %7.*f %-7.*f  %7.*f %-7.*f  %s\n", "", "  calibrated", "", decimals, b.low80,
                       decimals, b.high80, decimals, b.low95, decimals, b.high95, held(row.calibratedCoverage).c_str());
    }
    if (row.fewErrors) out += "      few errors: " + fewWords(row) + "\n";
    if (row.coverageTests) out += "      held tested: " + testWords(*row.coverageTests) + "\n";
    if (row.lean) out += "      its band leans: " + leanWords(*row.lean) + "\n";
  }
  return out + notes + "\n";
}

namespace {

// Places a month on the year axis at its middle: month 1 of 2020 is at 2020.04 and month 12 at
// 2020.96.
double monthMiddle(const MonthlyHistory& h, int k) { return h.yearOf(k) + (h.monthOf(k) - 0.5) / 12.0; }

// The figure the fan chart draws for a target at month k of the history.
double historyFigure(const MonthlyHistory& h, const TargetInfo& t, int k) {
  // The rise over twelve months in percent: an index of 103 against 100 a year before gives 3. It
  // reads month k - 12, so k must be at least 12, which fanChart sees to by where it starts.
  if (t.target == Target::CPI) return (h.at(kCPI, k) / h.at(kCPI, k - 12)) * 100.0 - 100.0;
  return h.at(t.series, k);
}

bool ofTarget(const OutlookRow& row, const TargetInfo& t) { return modelInfo(row.model).target == t.target; }

// The scale of a fan chart: the five years drawn and today's forecasts, and the bands
// as far as once more the height of the past five years beyond them. A forecast or a
// band far beyond is held at the edge rather than squeezing the past into a line.
std::pair<double, double> fanRange(const Chart& c) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  // The first line must be the past, as its height sets how far forecasts and bands may stretch
  // the scale.
  for (auto [x, y] : c.lines.front().points) {
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  // A past that never moved has no height, so 1 is used to leave some room. For a past between 2
  // and 5 the reach is 3, the floor -1 and the ceiling 8.
  const double reach = hi > lo ? hi - lo : 1.0;
  const double floor = lo - reach;
  const double ceiling = hi + reach;
  // Widens the scale to hold a value, but no further than floor or ceiling: with a ceiling of 8, a
  // band end of 12 counts as 8. Values that are not finite are ignored.
  auto take = [&](double y) {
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

// The link between a drawn chart and its place on the page: fanChart sets this id and outlookHtml
// looks for it.
std::string fanId(const TargetInfo& t) { return std::string("outlook_") + t.key; }

// Draws the past, then a line for each source that has a fan style, then the model's bands. Lines
// and areas all start at the latest known figure, so that the fan opens from the end of the past.
Chart fanChart(const MonthlyHistory& h, const Outlook& outlook, const TargetInfo& t) {
  Chart c;
  c.id = fanId(t);
  // The latest month with a figure: consumer prices run two months behind.
  const int latest = outlook.asOf - seriesInfo(t.series).lagMonths;
  c.title = std::string(t.name) + ": five years to " + h.longLabel(latest) + " and the forecasts";
  c.xLabel = "year";
  c.yLabel = t.figure;
  ChartLine past{"so far", "#56b4e9", {}, 2.6, "", true};
  // Starts at month 12 at the earliest for inflation, which needs the price a year before, and at
  // month 0 otherwise. Months without data are left out of the line.
  for (int k = std::max(latest - kFanHistoryMonths, t.target == Target::CPI ? 12 : 0); k <= latest; ++k)
    if (h.has(t.series, k)) past.points.emplace_back(monthMiddle(h, k), historyFigure(h, t, k));
  const double startX = monthMiddle(h, latest);
  // Taken from the target's first model; this one figure is used for all its horizons.
  const double now = outlook.now[static_cast<std::size_t>(firstModelOf(t.target) - 1)];
  // The first point has low and high both at the current figure, so the area begins with no height
  // and widens towards the forecasts.
  ChartArea wide{"model's 95 % band", "#d55e00", 0.16, {{startX, now, now}}, ""};
  ChartArea narrow{"model's 80 % band", "#d55e00", 0.32, {{startX, now, now}}, ""};
  // The calibrated bands, outlined over the empirical ones.
  ChartArea calibratedWide{"calibrated 95 % band", "#7f2704", 1.0, {{startX, now, now}}, "2 2"};
  ChartArea calibratedNarrow{"calibrated 80 % band", "#7f2704", 1.0, {{startX, now, now}}, "6 3"};
  c.lines.push_back(past);
  for (const Source& source : kSources) {
    // A source without a fan style is not drawn. The model's bands are gathered inside this loop
    // too, so they appear only if its source has a style.
    if (!source.fan) continue;
    const LineStyle& style = *source.fan;
    ChartLine line{source.outlookName, style.colour, {{startX, now}}, style.width, style.dash, true};
    for (const OutlookRow& row : outlook.rows) {
      if (row.source != source.id || !ofTarget(row, t)) continue;
      // The x is the month the outcome falls in, not the month the forecast was made. Points are
      // added in row order, so a source's horizons must come in rising order for its line to run
      // from left to right.
      const double x = monthMiddle(h, outcomeMonth(row.model, outlook.asOf));
      line.points.emplace_back(x, row.value);
      if (source.id == SourceId::Model && row.band) {
        wide.points.push_back({x, row.band->low95, row.band->high95});
        narrow.points.push_back({x, row.band->low80, row.band->high80});
      }
      if (source.id == SourceId::Model && row.calibrated) {
        const stats::Band& b = row.calibrated->band;
        calibratedWide.points.push_back({x, b.low95, b.high95});
        calibratedNarrow.points.push_back({x, b.low80, b.high80});
      }
    }
    // A single point is only the shared start, meaning this source has no forecast for the target.
    if (line.points.size() > 1) c.lines.push_back(line);
  }
  // This assignment replaces the whole list, so it has to come before the calibrated areas are
  // appended.
  if (wide.points.size() > 1) c.areas = {wide, narrow};
  if (calibratedWide.points.size() > 1) {
    c.areas.push_back(calibratedWide);
    c.areas.push_back(calibratedNarrow);
  }
  // Comes last because the scale is worked out from all the lines and areas added above.
  c.valueRange = fanRange(c);
  return c;
}

// The band itself only decides between text and an empty cell; the caller passes the pair of ends
// to show, for 80 % or 95 %.
std::string bandCells(const std::optional<stats::Band>& band, double low, double high, const char* cls) {
  if (!band) return tableCell("", cls);
  return tableCell(formatted("%.2f to %.2f", low, high), cls);
}

std::string coverageCell(const std::optional<stats::BandCoverage>& c, double stats::BandCoverage::*share,
                         const char* cls) {
  if (!c) return tableCell("", cls);
  return tableCell(formatted("%.0f %%", 100.0 * (*c).*share), cls);
}

// The forecast's name, marked with why when it or its band is beyond the data.
std::string forecastCell(const OutlookRow& row) {
  const std::string name = escapeMarkup(sourceInfo(row.source).outlookName);
  if (row.plausible) return tableCell(name, "name");
  // The reason appears when the pointer rests on the cell, and the star refers to the note under
  // the table.
  return "<td class=\"name implausible\" title=\"" + escapeMarkup(row.reason) + "\">" + name + " *</td>";
}

// The page's note under a target's table on its rows beyond the data.
std::string implausibleNotes(const OutlookRow& row) {
  return "<li>" + horizonShort(row.model) + " " + escapeMarkup(sourceInfo(row.source).outlookName) + ": " +
         escapeMarkup(row.reason) + "</li>\n";
}

// A change with its sign, or none when it rounds to nothing.
std::string changeText(int m, double change) {
  // The index changes in percent, while rates and inflation change in points.
  std::string text = modelInfo(m).target == Target::SP500 ? formatted("%+.1f %%", change) : formatted("%+.2f pt", change);
  // With no digit from 1 to 9 the change has rounded to zero, so the first character, its sign, is
  // dropped: "-0.00 pt" becomes "0.00 pt".
  if (text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  return text;
}

// A held share with the tests of its record under it: the hit rate's p, and beside the
// 80 % band's the PIT's uniformity.
std::string testedCoverageCell(const OutlookRow& row, double stats::BandCoverage::*share,
                               std::optional<double> stats::BandTests::*hitP, const char* cls) {
  // Without coverage the cell is empty, even if tests were present.
  if (!row.coverage) return tableCell("", cls);
  std::string text = formatted("%.0f %%", 100.0 * (*row.coverage).*share);
  if (row.coverageTests) {
    const stats::BandTests& t = *row.coverageTests;
    std::string tested = "hit p " + pWords(t.*hitP);
    // The share pointer tells which column is being built; the PIT covers the whole band, so it is
    // shown once and not repeated beside the 95 % share.
    if (share == &stats::BandCoverage::inside80 && t.pit) tested += formatted(", PIT p %.2f", t.pit->p);
    text += "<br><small class=\"tested\">" + tested + "</small>";
  }
  return tableCell(text, cls);
}

// The calibrated bands of a forecast, a row of their own under its empirical ones.
std::string calibratedRow(const TargetInfo& t, const OutlookRow& row) {
  // Reads the calibrated band without testing for it, so call this only for a row that has one, as
  // outlookHtml does. It fills nine cells to match the table's nine headings, leaving blank those
  // that would repeat the forecast's row.
  const stats::Band& b = row.calibrated->band;
  return "<tr class=\"calibrated\" data-calibrated=\"" + std::string(t.key) + "_" +
         std::to_string(modelInfo(row.model).horizon) + "m/" + sourceInfo(row.source).key + "\">" + tableCell("", "name") + tableCell("calibrated", "name") + tableCell("", "value") +
         tableCell("", "change") + bandCells(row.calibrated->band, b.low80, b.high80, "band80") +
         bandCells(row.calibrated->band, b.low95, b.high95, "band95") +
         coverageCell(row.calibratedCoverage, &stats::BandCoverage::inside80, "coverage80") +
         coverageCell(row.calibratedCoverage, &stats::BandCoverage::inside95, "coverage95") + tableCell("", "name") +
         "</tr>\n";
}

}  // namespace

// Draws one chart for each target, in two forms: the usual drawing and one for phones. The result
// is what outlookHtml expects as its fans.
std::vector<DrawnChart> outlookCharts(const MonthlyHistory& h, const Outlook& outlook) {
  std::vector<DrawnChart> charts;
  for (const TargetInfo& t : kTargets) {
    const Chart chart = fanChart(h, outlook, t);
    charts.push_back({chartFileName(chart.id), chart.id, svgElement(chart), phoneSvgElement(chart)});
  }
  return charts;
}

// Writes the explanation once, then for each target a heading, the table, the notes and the fan
// chart. The rows and both kinds of notes are collected in one pass, since the notes have to
// follow the finished table.
std::string outlookHtml(const MonthlyHistory& h, const Outlook& outlook, const std::vector<DrawnChart>& fans) {
  std::string out = "<h2 id=\"outlook\">The outlook as of " + h.longLabel(outlook.asOf) + "</h2>\n";
  out += "<p>The forecasts as of " + h.longLabel(outlook.asOf) + ", the data's last month: the program's own (the figures of its forecast report on the same data), the "
         "refitted model's when there is a refit, the baselines and their combinations. Each band is the forecast plus the spread of "
         "its own past errors at that horizon: the 10 % to 90 % quantiles of the errors known now, at most the last "
         "240, make the 80 % band, the 2.5 % to 97.5 % quantiles the 95 % band. Held is how often such a band held "
         "the outcome after December 1989, each month's band built from the errors known then; a share well below "
         "80 % or 95 % says the band is too narrow to believe. The combinations join the model, its refit "
         "and the baselines (the prevailing mean among them): their mean, their median, and a weighting by each "
         "one's past squared errors, the recent ones counting most. The confidence set is that of the months after "
         "1989 on squared errors: at 10 % it keeps the forecasts that cannot be told apart from the best, and a "
         "forecast it leaves out did worse than the best beyond chance. Under each forecast, its calibrated bands are "
         "the same bands widened or narrowed month by month as outcomes become known (adaptive conformal inference): "
         "each miss widens the bands that follow, each hit narrows them, past the range of the errors if need be, "
         "so that the share held approaches 80 % or 95 %. Under each share held, its tests for overlapping "
         "outcomes: hit p is the primary test of the share of hits against 80 % or 95 %, PIT p the test that each "
         "outcome's place among its band's errors is spread evenly (at 0.10, 0.25, 0.50, 0.75 and 0.90); a p below "
         "0.05 says the band does not hold as drawn. The S&amp;P 500 is in index points, the rates in percent, "
         "inflation as the rise of consumer prices over the twelve months to the month forecast.</p>\n";
  for (const TargetInfo& t : kTargets) {
    std::string body;
    std::string notes;      // the rows beyond the data
    std::string bandNotes;  // the bands that leave out their forecast, or are drawn from few errors
    for (const OutlookRow& row : outlook.rows) {
      if (!ofTarget(row, t)) continue;
      if (!row.plausible) notes += implausibleNotes(row);
      body += "<tr data-target=\"" + std::string(t.key) + "\" data-horizon=\"" +
              std::to_string(modelInfo(row.model).horizon) + "\" data-forecast=\"" + sourceInfo(row.source).key + "\">";
      body += tableCell(horizonShort(row.model), "name") + forecastCell(row);
      body += tableCell(formatted("%.2f", row.value), "value") + tableCell(changeText(row.model, row.change), "change");
      // Without a band, the message takes the 80 % cell and an empty cell the 95 % one, so the
      // columns after them do not shift.
      body += row.band ? bandCells(row.band, row.band->low80, row.band->high80, "band80") +
                             bandCells(row.band, row.band->low95, row.band->high95, "band95")
                       : tableCell("too few errors known", "name few") + tableCell("", "band95");
      // The last cell reads "kept" or "out", and is empty where the confidence set says nothing
      // about the forecast.
      body += testedCoverageCell(row, &stats::BandCoverage::inside80, &stats::BandTests::hitP80, "coverage80") +
              testedCoverageCell(row, &stats::BandCoverage::inside95, &stats::BandTests::hitP95, "coverage95") +
              tableCell(row.inConfidenceSet ? (*row.inConfidenceSet ? "kept" : "out") : "", "name in-set") + "</tr>\n";
      // Must follow directly on the forecast's own row, as the calibrated row does not show the
      // horizon or the forecast's name.
      if (row.calibrated) body += calibratedRow(t, row);
      if (row.fewErrors)
        bandNotes += "<li>" + horizonShort(row.model) + " " + escapeMarkup(sourceInfo(row.source).outlookName) +
                 ": few errors, " + fewWords(row) + ".</li>\n";
      if (row.lean)
        bandNotes += "<li>" + horizonShort(row.model) + " " + escapeMarkup(sourceInfo(row.source).outlookName) +
                 ": the band leaves out the forecast; " + leanWords(*row.lean) + ".</li>\n";
    }
    // All the target's horizons start from the same current figure, so its first model serves for
    // the heading.
    out += "<h3>" + escapeMarkup(std::string(t.name) + " " + latestFigure(h, outlook, firstModelOf(t.target))) +
           "</h3>\n";
    out += "<div class=\"wide\"><table class=\"outlook\">\n<tr><th class=\"name\">Horizon</th><th class=\"name\">"
           "Forecast</th><th>Value</th><th>Change</th><th>80 % band</th><th>95 % band</th><th>Held 80 %</th>"
           "<th>Held 95 %</th><th class=\"name\">Confidence set</th></tr>\n" + body + "</table></div>\n";
    // The paragraph and its list appear only if a row was marked, so a star in the table has its
    // explanation below.
    if (!notes.empty())
      out += "<p class=\"implausible\">* Beyond anything " + escapeMarkup(t.words) +
             " did in the data, not to be taken as a forecast:</p>\n<ul class=\"implausible\">\n" + notes + "</ul>\n";
    if (!bandNotes.empty()) out += "<ul class=\"lean\">\n" + bandNotes + "</ul>\n";
    // A target whose chart is not among the fans simply gets no figure.
    for (const DrawnChart& fan : fans)
      if (fan.id == fanId(t)) out += chartFigure(fan);
  }
  return out;
}

}  // namespace oxby::backtest
