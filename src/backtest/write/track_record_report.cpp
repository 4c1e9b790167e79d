/*
 * Turns a finished track record into text: two CSV tables, a fixed-width terminal report and a
 * section of the HTML page, each returned as one string. The terminal and page headlines take the
 * same path: pick one period, find each model's best baseline in it, then look up the score row of
 * each forecast against that baseline, so both show the same comparisons. The portfolio tables
 * join each portfolio to its tests by portfolio and period, in the order the record holds them. A
 * refit run adds a second forecast per model and, in the terminal report, a section on its
 * coefficients. The functions keep no state between calls.
 */
#include <algorithm>
#include <cmath>

#include "backtest/write/report_text.h"
#include "backtest/write/score_files.h"
#include "backtest/stats/test_size.h"
#include "backtest/write/track_record_report.h"

namespace oxby::backtest {

// One row per member, in the record's order, whether or not the set keeps it: in_set is 1 or 0.
// The keys are joined unquoted, so none of them may hold a comma.
std::string confidenceSetCsv(const TrackRecord& record) {
  std::string out = "target,horizon,period,loss,forecast,in_set,p_value\n";
  for (const ConfidenceMember& c : record.confidence) {
    const Model& model = modelInfo(c.model);
    out += std::string(model.targetInfo().key) + "," + std::to_string(model.horizon) + "," + periodKey(c.period) + "," +
           lossKey(c.loss) + "," + sourceInfo(c.source).key + "," + (c.inSet ? "1" : "0") + "," +
           fullNumber(c.pValue) + "\n";
  }
  return out;
}

// Works as a left join: every portfolio gets at least one row, and one row per test where it has
// tests for its period.
std::string portfolioTestsCsv(const TrackRecord& record) {
  std::string out = "portfolio,period,months,cer,against,sharpe,against_sharpe,sharpe_difference,std_error,p_value\n";
  for (const PortfolioCer& c : record.portfolioCers) {
    // The first four columns, repeated on every row of this portfolio.
    const std::string head = c.portfolio + "," + periodKey(c.period) + "," + std::to_string(c.months) + "," + fullNumber(c.cer);
    bool any = false;
    for (const PortfolioTest& t : record.portfolioTests) {
      if (t.portfolio != c.portfolio || t.period != c.period) continue;
      any = true;
      out += head + "," + portfolioKey(t.against) + "," + fullNumber(t.sharpe) + "," + fullNumber(t.againstSharpe) + ",";
      // Three columns are left to fill. The comma before them is already written, so two more
      // commas make three empty fields.
      if (t.difference) out += fullNumber(t.difference->difference) + "," + fullNumber(t.difference->se) + "," + fullNumber(t.difference->p);
      else out += ",,";
      out += "\n";
    }
    // The head fills four of the ten columns; six commas add the six empty ones, so the row keeps
    // the header's width.
    if (!any) out += head + ",,,,,,\n";
  }
  return out;
}


namespace {

// The period the headline is read in: the months after the fitted period where there
// are any, else the fitted months.
std::optional<Period> headlinePeriod(const std::vector<ScoreRow>& rows) {
  // The periods are the outer loop, so a single out-of-sample row anywhere wins over fitted rows
  // that stand before it.
  for (Period p : {Period::OutOfSample, Period::Fitted})
    for (const ScoreRow& r : rows)
      if (r.period == p) return p;
  return std::nullopt;
}

// The first row that matches on all four keys, or null where the record has no such comparison.
// The pointer leads into the caller's vector and holds only while that vector is unchanged.
const ScoreRow* findRow(const std::vector<ScoreRow>& rows, int m, SourceId v, Period p, SourceId b) {
  for (const ScoreRow& r : rows)
    if (r.model == m && r.forecast == v && r.period == p && r.baseline == b) return &r;
  return nullptr;
}

// The terminal table gives these words a column of 14 characters. The longest here have 13, so a
// longer one would push the CER column out of line.
const char* shortVerdict(Verdict v) {
  switch (v) {
    case Verdict::TooFew: return "too few";
    case Verdict::Untested: return "-";
    case Verdict::TooDependent: return "too dependent";
    case Verdict::ModelBetter: return "model";
    case Verdict::BaselineBetter: return "baseline";
    case Verdict::NoDifference: return "no difference";
  }
  return "";
}

// The forecasts the confidence set of a model keeps, by name.
std::vector<std::string> kept(const TrackRecord& record, int m, Period p, Loss loss) {
  std::vector<std::string> out;
  for (const ConfidenceMember& c : record.confidence)
    if (c.model == m && c.period == p && c.loss == loss && c.inSet) out.push_back(sourceInfo(c.source).name);
  return out;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

// Words in lines of at most 79 characters, each line after the first indented.
std::string wrappedList(const std::string& head, const std::vector<std::string>& words, const std::string& indent) {
  std::string out;
  std::string line = head;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The comma belongs to the word, so it counts towards the line's width and never starts a
    // line.
    const std::string word = words[i] + (i + 1 < words.size() ? "," : "");
    // The 1 is the space before the word: after 70 characters a word of 8 still fits, at 79, and
    // one of 9 moves down. A word too long for any line is not split and runs past the limit.
    if (line.size() + 1 + word.size() > 79) {
      out += line + "\n";
      line = indent + word;
    } else {
      line += (line.empty() || line.back() == ' ' ? "" : " ") + word;
    }
  }
  return out + line + "\n";
}

std::vector<SourceId> headlineSources(bool refitted) {
  if (!refitted) return {SourceId::Model};
  return {SourceId::Model, SourceId::Refit};
}

// Empty where there is no row against the prevailing mean or that row has no gain, so the callers
// can print the result without a check of their own.
std::string cerText(const ScoreRow* againstMean) {
  if (!againstMean || !againstMean->cerGain) return "";
  return withoutZeroMinus(formatted("%+.2f", *againstMean->cerGain));
}

// The width of the R2os column: 7, wider where a figure needs it (an R2os of -33027.4
// against a baseline that hardly erred). The forecast's name before it is at most 8
// characters of its 10, so that two spaces always part them.
int r2osWidth(const TrackRecord& record, Period p) {
  // Every score of the period counts, also those against baselines the table doesn't show, so the
  // column can be wider than the printed figures need.
  int width = 7;
  for (const ScoreRow& row : record.scores)
    if (row.period == p) width = std::max(width, static_cast<int>(r2osText(row).size()));
  return width;
}

std::string headlineTable(const TrackRecord& record, Period p, bool refitted) {
  std::string out = "TRACK RECORD AT A GLANCE, " + std::string(periodWords(p, PeriodWords::Short)) + ", squared errors\n";
  out += "Best baseline: the one with the smallest squared error. R2os: 1 - the forecast's\n";
  out += "squared errors over the best baseline's, in %. Verdict: the primary test at 5 %.\n";
  out += "CER: the gain in % a year of timing stocks by the forecast over timing them by\n";
  out += "the prevailing mean (risk aversion 3). Kept: the forecasts the 10 % confidence\n";
  out += "set cannot tell from the best.\n\n";
  const int w = r2osWidth(record, p);
  // The star takes its width from the argument w. The rows below use the same format with the same
  // w, so a change to one must be made to both.
  out += formatted("%-20s%-18s%-10s%*s  %-14s%7s\n", "Model", "Best baseline", "Forecast", w, "R2os", "Verdict", "CER");
  for (int m = 1; m <= kModelCount; ++m) {
    const std::optional<SourceId> best = bestBaseline(record.scores, m, p);
    if (!best) continue;
    // Cleared only once a row is printed, so the model and its baseline are still named when the
    // first forecast has no row.
    bool first = true;
    for (SourceId v : headlineSources(refitted)) {
      const ScoreRow* row = findRow(record.scores, m, v, p, *best);
      if (!row) continue;
      // R2os and the verdict come from the row against the best baseline, but the CER gain from a
      // second lookup, against the prevailing mean. The temporary strings behind c_str() live
      // until the whole statement ends, so the pointers hold during the call.
      out += formatted("%-20s%-18s%-10s%*s  %-14s%7s\n", first ? modelInfo(m).name : "",
                       first ? sourceInfo(*best).name : "", sourceInfo(v).name, w, r2osText(*row).c_str(),
                       shortVerdict(row->squared.verdict),
                       cerText(findRow(record.scores, m, v, p, SourceId::PrevailingMean)).c_str());
      first = false;
    }
    const std::vector<std::string> keeps = kept(record, m, p, Loss::Squared);
    // The head has 7 characters and a space follows it, which matches the indent of 8, so the
    // names line up on every line.
    if (!keeps.empty()) out += wrappedList("  kept:", keeps, "        ");
  }
  return out + "\n";
}

std::string coefficientLines(const RefitRun& refit) {
  std::string out = "REFITTED TERMS as of the last month: terms whose refitted coefficient the\n";
  out += "primary test finds beyond chance at 5 %, and how often it says so on outcomes\n";
  out += "drawn unrelated to the terms (measured size; the old Newey-West test beside it)\n\n";
  out += formatted("%-20s%6s%16s%9s%12s\n", "Model", "Terms", "Beyond 5 %", "Size", "Newey-West");
  int terms = 0;
  int beyond = 0;
  for (int m = 1; m <= kModelCount; ++m) {
    // Models are numbered from 1 and the tests are stored from 0, so there must be an entry for
    // each model up to kModelCount.
    const CoefficientVerdicts& c = refit.latestTests[static_cast<std::size_t>(m - 1)];
    // A model without a refit keeps its line but adds nothing to the totals.
    if (!c.tested) {
      out += formatted("%-20s%6s%16s\n", modelInfo(m).name, "-", "not refitted");
      continue;
    }
    int n = 0;
    // Entry 0 is not counted as a term, here or in the count below, so the list must hold at least
    // that entry.
    for (std::size_t j = 1; j < c.terms.size(); ++j) n += c.termSignificant(j) ? 1 : 0;
    const int count = static_cast<int>(c.terms.size()) - 1;
    terms += count;
    beyond += n;
    // A missing size counts as one that does not hold, and is tested first so that an empty
    // optional is never read. The row then says "too dependent" in place of the number of terms.
    const bool holds = c.size && stats::sizeHolds(*c.size);
    // A percent sign follows each figure, so widths 8 and 11 here fill the header's 9 and 12.
    out += formatted("%-20s%6d%16s%8.1f%%%11.1f%%\n", modelInfo(m).name, count,
                     holds ? std::to_string(n).c_str() : "too dependent", c.size ? 100 * *c.size : 0.0,
                     c.sizeNeweyWest ? 100 * *c.sizeNeweyWest : 0.0);
  }
  return out + formatted("%-20s%6d%16d\n\n", "All models", terms, beyond);
}

std::string portfolioLines(const MonthlyHistory&, const TrackRecord& record) {
  if (record.portfolioCers.empty()) return {};
  std::string out = "PORTFOLIOS: certainty-equivalent return (% a year, risk aversion 3) and the\n";
  out += "monthly Sharpe ratio above bills, its difference from 60/40, 100% stocks and\n";
  out += "100% bills with the p of the difference (Ledoit-Wolf)\n";
  for (Period p : kPeriods) {
    // The rows are gathered before the heading is written, so a period without portfolios leaves
    // no heading behind.
    std::string body;
    for (const PortfolioCer& c : record.portfolioCers) {
      if (c.period != p) continue;
      std::string line = formatted("%-19s%4d%7.2f", c.title.c_str(), c.months, c.cer);
      bool tested = false;
      // The columns are filled in the order the tests come, with no look at what each is against.
      // They must therefore be stored as 60/40, stocks, bills to stand under the right headings.
      for (const PortfolioTest& t : record.portfolioTests) {
        if (t.portfolio != c.portfolio || t.period != p) continue;
        // The portfolio's own Sharpe ratio is taken from its first test and printed once, ahead of
        // the comparisons.
        if (!tested) line += formatted("%7.3f", t.sharpe);
        tested = true;
        // A comparison takes 14 characters either way: 8 for the difference, a space and 5 for the
        // p, or a dash padded to 14.
        line += t.difference ? withoutZeroMinus(formatted("%+8.3f", t.difference->difference)) + formatted(" %5.3f", t.difference->p)
                             : formatted("%14s", "-");
      }
      body += line + "\n";
    }
    if (body.empty()) continue;
    out += "\n" + std::string(periodWords(p, PeriodWords::PagePortfolios)) + "\n";
    out += formatted("%-19s%4s%7s%7s%14s%14s%14s\n", "Portfolio", "Mths", "CER", "Sharpe", "vs 60/40  p",
                     "vs stocks  p", "vs bills  p");
    out += body;
  }
  return out + "\n";
}

}  // namespace

// Empty when the record has no scores for either period, so callers can append it as it is.
std::string trackRecordHeadline(const TrackRecord& record, bool refitted) {
  const std::optional<Period> p = headlinePeriod(record.scores);
  return p ? headlineTable(record, *p, refitted) : std::string();
}

// A null refit means there was none: the headline then shows the model's own forecast alone, and
// the section on coefficients is left out.
std::string trackRecordReport(const MonthlyHistory& h, const TrackRecord& record, const RefitRun* refit) {
  std::string out = trackRecordHeadline(record, refit != nullptr);
  if (refit) out += coefficientLines(*refit);
  out += portfolioLines(h, record);
  return out;
}

namespace {

// A cell spanning the rows of one model.
std::string spanningCell(const std::string& text, int rows, const char* cls) {
  // The text goes in as it stands, so markup characters must be escaped before the call. The
  // number of rows must match the rows really written for the model, or the cells below shift.
  return "<td class=\"" + std::string(cls) + "\" rowspan=\"" + std::to_string(rows) + "\">" + text + "</td>";
}

// After the first test, whatever is decided but not for the model is shown as a win for the
// baseline. A new decided verdict would need a branch of its own.
std::string verdictClass(Verdict v) {
  if (!decided(v)) return "name unsure";
  return v == Verdict::ModelBetter ? "name better-model" : "name better-baseline";
}

std::string headlineHtml(const TrackRecord& record, Period p, bool refitted) {
  std::string out = "<h3>" + std::string(periodWords(p, PeriodWords::PageScores)) + ", squared errors</h3>\n";
  out += "<div class=\"wide\"><table class=\"headline\">\n<tr><th class=\"name\">Model</th><th class=\"name\">Best "
         "baseline</th><th class=\"name\">Forecast</th><th>R&sup2; out of sample</th><th class=\"name\">Verdict</th>"
         "<th>Size</th><th>CER gain</th><th class=\"name\">Confidence set keeps: squared errors</th>"
         "<th class=\"name\">absolute errors</th></tr>\n";
  for (int m = 1; m <= kModelCount; ++m) {
    const std::optional<SourceId> best = bestBaseline(record.scores, m, p);
    if (!best) continue;
    // Collected before anything is written, because the spanning cells in the first row need the
    // number of rows.
    std::vector<const ScoreRow*> rows;
    for (SourceId v : headlineSources(refitted))
      if (const ScoreRow* row = findRow(record.scores, m, v, p, *best)) rows.push_back(row);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ScoreRow& row = *rows[i];
      const int span = static_cast<int>(rows.size());
      out += "<tr data-model=\"" + std::string(modelInfo(m).key) + "\" data-forecast=\"" + sourceInfo(row.forecast).key + "\">";
      // The first row writes nine cells, four of them spanning; later rows write only the five
      // from the forecast to the CER gain. The spanning cells must stay tied to i == 0.
      if (i == 0)
        out += spanningCell(escapeMarkup(modelInfo(m).name), span, "name") +
               spanningCell(sourceInfo(*best).name, span, "name");
      out += tableCell(sourceInfo(row.forecast).name, "name");
      out += tableCell(std::isfinite(row.r2os) ? withoutZeroMinus(formatted("%.1f %%", row.r2os)) : "-", "r2_os");
      out += tableCell(shortVerdict(row.squared.verdict), verdictClass(row.squared.verdict).c_str());
      // The size is a fraction: 0.062 is shown as "6.2 %". One that is not finite leaves the cell
      // empty.
      out += tableCell(std::isfinite(row.squared.size) ? formatted("%.1f %%", 100 * row.squared.size) : "", "size");
      const std::string cer = cerText(findRow(record.scores, m, row.forecast, p, SourceId::PrevailingMean));
      out += tableCell(cer.empty() ? "" : cer + " %", "cer_gain");
      if (i == 0) {
        out += spanningCell(escapeMarkup(joined(kept(record, m, p, Loss::Squared))), span, "name keeps") +
               spanningCell(escapeMarkup(joined(kept(record, m, p, Loss::Absolute))), span, "name keeps");
      }
      out += "</tr>\n";
    }
  }
  return out + "</table></div>\n";
}

std::string portfolioHtml(const TrackRecord& record) {
  if (record.portfolioCers.empty()) return {};
  std::string out = "<h3>Portfolios: certainty equivalents and Sharpe ratios</h3>\n<p>The certainty-equivalent return "
                    "is what an investor with risk aversion 3 would take for sure instead of the portfolio's monthly "
                    "returns, in percent a year. The Sharpe ratio is that of the monthly returns above bills; each "
                    "suggested portfolio's is set against those of 60/40, 100% stocks and 100% bills, with the "
                    "p-value of the difference.</p>\n";
  for (Period p : kPeriods) {
    std::string body;
    for (const PortfolioCer& c : record.portfolioCers) {
      if (c.period != p) continue;
      body += "<tr data-tested-portfolio=\"" + c.portfolio + "\" data-period=\"" + periodKey(p) + "\">" +
              tableCell(escapeMarkup(c.title), "name") + tableCell(std::to_string(c.months)) +
              tableCell(formatted("%.2f %%", c.cer), "cer");
      bool tested = false;
      // As in the terminal table, the order of the tests alone decides which heading a comparison
      // falls under.
      for (const PortfolioTest& t : record.portfolioTests) {
        if (t.portfolio != c.portfolio || t.period != p) continue;
        if (!tested) body += tableCell(formatted("%.3f", t.sharpe), "sharpe");
        tested = true;
        // Each comparison owns two columns, the difference and its p, so a missing one needs two
        // dashes.
        if (!t.difference) {
          body += tableCell("-") + tableCell("-");
          continue;
        }
        body += tableCell(withoutZeroMinus(formatted("%+.3f", t.difference->difference))) +
                tableCell(formatted("%.3f", t.difference->p));
      }
      // Seven empty cells, for the Sharpe ratio and three pairs of difference and p, complete the
      // ten columns after the three already written.
      if (!tested) body += tableCell("") + tableCell("") + tableCell("") + tableCell("") + tableCell("") + tableCell("") + tableCell("");
      body += "</tr>\n";
    }
    if (body.empty()) continue;
    out += "<h4>" + std::string(periodWords(p, PeriodWords::PagePortfolios)) + "</h4>\n<div class=\"wide\"><table "
           "class=\"portfolio-tests\">\n<tr><th class=\"name\">Portfolio</th><th>Months</th><th>CER</th><th>Sharpe"
           "</th><th>vs 60/40</th><th>p</th><th>vs stocks</th><th>p</th><th>vs bills</th><th>p</th></tr>\n" +
           body + "</table></div>\n";
  }
  return out;
}

}  // namespace

std::string trackRecordHtml(const MonthlyHistory&, const TrackRecord& record, bool refitted) {
  std::string out = "<h2>The track record at a glance</h2>\n";
  out += "<p>Per model: the baseline with the smallest squared error, each forecast's out-of-sample R&sup2; against "
         "it, and the verdict of the primary test on the squared errors at 5 %: a side is better only where its p-values "
         "under both of its simulations of no difference, an AR(1) and a block bootstrap, fall below 5 %, and the "
         "errors are too dependent to judge where the bootstrap has fewer than 8 blocks. Size: how often the older "
         "fixed-b test says \"significant\" on simulated series as long and as dependent as these. CER "
         "gain: what timing stocks by the forecast gains over timing them by the prevailing mean, in percent a year. "
         "The confidence set keeps the forecasts, fixed, refitted, restricted, combined and baselines alike, that "
         "cannot be told from the best at the 10 % level.</p>\n";
  // Without scores the heading and the explanation still appear, but no headline table follows
  // them.
  if (const std::optional<Period> p = headlinePeriod(record.scores)) out += headlineHtml(record, *p, refitted);
  out += portfolioHtml(record);
  return out;
}

}  // namespace oxby::backtest
