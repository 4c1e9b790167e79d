#include "backtest/write/summary_text.h"

#include <algorithm>
#include <cmath>

#include "backtest/write/outlook_files.h"
#include "backtest/write/report_text.h"

namespace oxby::backtest {

namespace {

// A band's share within this many points of what it is drawn for is as good as exact:
// with a few hundred overlapping outcomes the share itself is that uncertain.
constexpr double kBandSlack = 5.0;
// A confidence set this large is told by its count, not by its names.
constexpr std::size_t kMostNamesKept = 4;

std::string horizonWords(int months) { return months == 12 ? "1 year" : std::to_string(months) + " months"; }

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i)
    out += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
  return out;
}

// "3 and 6 months", "every horizon".
std::string horizonsListed(const std::vector<int>& months, std::size_t of) {
  if (months.size() == of && of > 1) return "every horizon";
  std::vector<std::string> words;
  for (int m : months) words.push_back(std::to_string(m));
  const bool year = months.size() == 1 && months.front() == 12;
  return year ? "1 year" : listed(words) + " months";
}

std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string since(const SummaryFigures& f) {
  return f.fitted ? "On the months the models were fitted on" : "Since " + std::to_string(f.sinceYear);
}

// The baseline a target's forecasts are set against, named once where it is the same
// at every horizon.
std::string baselineWords(const TargetFigures& t) {
  for (const HorizonFigures& h : t.horizons)
    if (h.baseline != t.horizons.front().baseline) return "its best baseline";
  return t.horizons.front().baseline;
}

// `opening` leads the first sentence on the record ("Since 1990, "), empty after it.
std::string verdictClause(const std::string& opening, const TargetFigures& t) {
  const std::string against = baselineWords(t);
  std::vector<std::string> beaten;
  std::vector<int> lost;
  bool judged = false;
  for (const HorizonFigures& h : t.horizons) {
    judged = judged || h.judged;
    if (h.modelLost) lost.push_back(h.horizon);
    if (!h.beat.empty()) beaten.push_back("at " + horizonWords(h.horizon) + " (" + listed(h.beat) + ")");
  }
  const std::vector<std::string>& first = t.horizons.front().beat;
  const bool sameEverywhere =
      t.horizons.size() > 1 && !first.empty() &&
      std::all_of(t.horizons.begin(), t.horizons.end(), [&](const HorizonFigures& h) { return h.beat == first; });
  if (sameEverywhere) beaten = {"at every horizon (" + listed(first) + ")"};
  if (!beaten.empty())
    return capitalised(opening + "forecasts of " + t.target + " beat " + against + " " + listed(beaten));
  if (!judged)
    return capitalised(opening + "the forecasts of " + t.target + " are too few or too dependent to judge");
  std::string out = capitalised(opening + "no forecast of " + t.target + " beat " + against);
  if (!lost.empty()) out += ", and " + against + " beat the model at " + horizonsListed(lost, t.horizons.size());
  return out;
}

std::string keptWords(const HorizonFigures& h) {
  if (static_cast<int>(h.kept.size()) == h.candidates)
    return "all " + std::to_string(h.candidates) + " forecasts, none told apart from the best";
  if (h.kept.size() > kMostNamesKept) {
    return std::to_string(h.kept.size()) + " of the " + std::to_string(h.candidates) + " forecasts" +
           (h.modelKept ? ", the model among them" : " but not the model");
  }
  return listed(h.kept) + (h.modelKept ? "" : " but not the model");
}

// What the confidence set keeps at the longest horizon that has one.
std::string setClause(const TargetFigures& t) {
  for (auto h = t.horizons.rbegin(); h != t.horizons.rend(); ++h) {
    if (h->candidates == 0) continue;
    return "; at " + horizonWords(h->horizon) + " the confidence set keeps " + keptWords(*h);
  }
  return "";
}

std::string targetSentence(const std::string& opening, const TargetFigures& t) {
  return verdictClause(opening, t) + setClause(t) + ".";
}

std::string todaySentence(const TodayFigures& t) {
  const std::string change = withoutZeroMinus(formatted("%.1f", std::fabs(t.change)));
  std::string out = "As of " + t.asOf + " the model puts the S&P 500 at " + formatted("%.2f", t.value) + " for " +
                    t.forMonth + " (" + change + " % " + (t.change < 0 ? "lower" : "higher") + ")";
  if (t.kept) out += *t.kept ? ", a forecast the confidence set keeps" : ", from a model the confidence set leaves out";
  return out + ".";
}

// Where the 1-year forecast lies outside its own band, the reason: its errors lean.
std::string leanSentence(const stats::BandLean& lean) {
  return formatted("Its 80 %% band lies %s it: ", lean.above ? "above" : "below") + leanWords(lean) + ".";
}

std::string heldWords(double held) {
  const std::string share = formatted("%.0f %%", held);
  if (held < 80.0 - kBandSlack) return "only " + share + " of outcomes: it is too narrow to believe as drawn";
  if (held > 80.0 + kBandSlack) return share + " of outcomes, more than the 80 % it is drawn for";
  return share + " of outcomes, close to the 80 % it is drawn for";
}

std::string bandSentence(const SummaryFigures& f) {
  std::string out = capitalised(f.band->forecast) + "'s 80 % band held " + heldWords(f.band->held80);
  if (f.worstBand && f.worstBand->forecast != f.band->forecast && f.worstBand->held80 < 80.0 - kBandSlack)
    out += formatted("; %s's held least, %.0f %%", f.worstBand->forecast.c_str(), f.worstBand->held80);
  return out + ".";
}

// Why the forecasts are as of a month before the table's last, and how to go on.
std::string stopSentence(const StopFigures& s) {
  const std::string out = "The history ends at " + s.last + ", though the table runs to " + s.tableLast + ": its " +
                          s.column + " column has no value ";
  if (s.gap) return out + "for " + s.blank + " (--fill-gaps fills such a gap).";
  return out + "from " + s.blank + " on.";
}

// Which of today's figures are beyond anything in the data, and why: they are not
// forecasts to act on.
std::string implausibleSentence(const SummaryFigures& f) {
  std::string out;
  for (std::size_t i = 0; i < f.implausible.size(); ++i) out += (i == 0 ? "" : "; ") + f.implausible[i];
  if (!out.empty()) out = "Not to be taken as forecasts: " + out;
  if (f.implausibleBands > 0) {
    const char* more = f.implausible.empty() ? "" : "more ";
    const std::string bands = f.implausibleBands == 1 ? formatted("the band of 1 %sforecast reaches", more)
                                                      : formatted("the bands of %d %sforecasts reach", f.implausibleBands, more);
    out += out.empty() ? capitalised(bands) : "; " + bands;
    out += " beyond anything their target did in the data (marked * in the outlook)";
    if (f.implausible.empty()) out += ": those band ends are not to be taken as forecasts";
  }
  return out + ".";
}

}  // namespace

std::vector<std::string> summarySentences(const SummaryFigures& f) {
  std::vector<std::string> out;
  std::string opening = since(f) + ", ";
  for (std::size_t i = 0; i < f.targets.size(); ++i) {
    if (f.targets[i].horizons.empty()) continue;
    out.push_back(targetSentence(opening, f.targets[i]));
    opening.clear();
    // The S&P 500's record first, then what it means for the latest forecast.
    // A forecast outside its own band is told why at once, in the same breath.
    if (i == 0 && f.today)
      out.push_back(todaySentence(*f.today) + (f.today->lean ? " " + leanSentence(*f.today->lean) : ""));
    if (i == 0 && f.band) out.push_back(bandSentence(f));
  }
  if (out.size() > 6) out.resize(6);
  if (f.stop) out.insert(out.begin(), stopSentence(*f.stop));
  if (!f.implausible.empty() || f.implausibleBands > 0) out.push_back(implausibleSentence(f));
  return out;
}

std::string summaryText(const std::vector<std::string>& sentences) {
  if (sentences.empty()) return "";
  std::string out = "IN PLAIN WORDS\n";
  std::string line;
  for (const std::string& sentence : sentences) {
    for (const std::string& word : wrappedWords(sentence)) {
      if (!line.empty() && line.size() + 1 + word.size() > 79) {
        out += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
  }
  return out + line + "\n\n";
}

std::string summaryHtml(const std::vector<std::string>& sentences) {
  if (sentences.empty()) return "";
  std::string text;
  for (const std::string& s : sentences) text += (text.empty() ? "" : " ") + escapeMarkup(s);
  // A percent sign stays on the line of its figure.
  for (std::size_t at = text.find(" %"); at != std::string::npos; at = text.find(" %", at)) text.replace(at, 1, "&nbsp;");
  return "<h2 id=\"summary\">In plain words</h2>\n<p class=\"summary\">" + text + "</p>\n";
}

}  // namespace oxby::backtest
