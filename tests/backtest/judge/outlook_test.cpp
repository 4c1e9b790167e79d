// The outlook as a user checks it: its forecasts against the program's own forecast
// report on the same folder, and its bands and their coverage worked out again from
// the months file alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hardening/program_run.h"
#include "support/test_session.h"

namespace {

using oxby::testing::readFile;
using oxby::testing::readCsvRecords;
using oxby::testing::TempDir;

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;

using Record = std::map<std::string, std::string>;


double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

int runBacktest(const std::string& args) {
  const std::string command = std::string(OXBY_TOOLS_DIR) + "/oxby-backtest " + args + " > table.txt 2> errors.txt";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The figure after `label` on the first line of the screen holding it, from `from` on.
double figureAfter(const std::string& screen, const std::string& label, std::size_t& from) {
  const std::size_t at = screen.find(label, from);
  if (at == std::string::npos) return std::nan("");
  from = at + label.size();
  return number(screen.substr(from, 40));
}

TEST(Outlook, ForecastsAreThoseOfTheForecastReportOnTheSameFolder) {
  TempDir dir;
  oxby::testing::writeFolder(dir.path(), oxby::testing::sampleData("2001-2026"));
  // Begin, keep the output on the screen, choose the forecast and page through the
  // report; the end of the keys
  // ends the program.
  dir.write("keys", "\r1\r2\r\r\r\r\r");
  const int raw = std::system((std::string("'") + OXBY_BINARY + "' < keys > screen.txt").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  ASSERT_EQ(runBacktest("-o out ."), 0) << dir.read("errors.txt");
  const std::string screen = dir.read("screen.txt");
  std::map<std::string, double> model;
  for (const Record& r : readCsvRecords(dir.path() / "out/backtest-outlook.csv"))
    if (r.at("forecast") == "model") model[r.at("target") + r.at("horizon")] = number(r.at("value"));
  ASSERT_EQ(model.size(), 12u);

  struct Line {
    const char* label;
    const char* key;
  };
  const Line lines[] = {
      {"Predicted in 3 months:", "sp5003"},
      {"Predicted in 6 months:", "sp5006"},
      {"Predicted in 1 year:", "sp50012"},
      {"Predicted rate in 3 months is", "tbond3"},
      {"Predicted rate in 6 months is", "tbond6"},
      {"Predicted rate in 1 year is", "tbond12"},
      {"Predicted rate in 3 months is", "tbill3"},
      {"Predicted rate in 6 months is", "tbill6"},
      {"Predicted rate in 1 year is", "tbill12"},
      {"Predicted CPI inflation rate in 3 months is", "cpi3"},
      {"Predicted CPI inflation rate in 6 months is", "cpi6"},
      {"Predicted CPI inflation rate in 1 year is", "cpi12"},
  };
  std::size_t from = 0;
  for (const Line& line : lines) {
    SCOPED_TRACE(line.key);
    const double shown = figureAfter(screen, line.label, from);
    ASSERT_FALSE(std::isnan(shown)) << screen;
    // The report shows two decimals.
    EXPECT_NEAR(model.at(line.key), shown, 0.005 + 1e-9);
  }
  // The figure of the example a user reads on the screen.
  EXPECT_NE(screen.find("Predicted in 1 year:      5456.81"), std::string::npos);
}

// The p-quantile by linear interpolation between the sorted values.
double quantile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double h = (static_cast<double>(v.size()) - 1) * p;
  const auto i = static_cast<std::size_t>(h);
  return i + 1 < v.size() ? v[i] + (h - static_cast<double>(i)) * (v[i + 1] - v[i]) : v.back();
}

// Months from one "YYYY-MM" to a later one.
int monthsBetween(const std::string& from, const std::string& to) {
  return (std::stoi(to.substr(0, 4)) - std::stoi(from.substr(0, 4))) * 12 + std::stoi(to.substr(5, 2)) -
         std::stoi(from.substr(5, 2));
}

// The calibrated bands of a forecast's errors, as the outlook describes them: at each
// forecast month the empirical band of the errors known then, each end moved out by
// (f - 1) / 2 of its width, f = 1 + d or e^d for d = nominal miss - level; the 95 %
// band holds the 80 % one; each outcome, once known, moves its level by
// 0.2 (nominal miss - 1{outside}).
struct Calibrated {
  double held80 = 0, held95 = 0;  // percent of the counted outcomes
  double miss80 = 0.2, miss95 = 0.05;
  std::array<double, 4> today{};  // low80, high80, low95, high95
};
template <typename Counted>
Calibrated calibratedBands(const std::vector<double>& errors, const std::vector<int>& rowOf, int knownAfter, int asOf,
                           Counted counted) {
  Calibrated out;
  auto knownAt = [&](int row) {
    std::vector<double> known;
    for (std::size_t j = 0; j < errors.size(); ++j)
      if (rowOf[j] + knownAfter <= row) known.push_back(errors[j]);
    if (known.size() > 240) known.erase(known.begin(), known.end() - 240);
    return known;
  };
  auto bandOf = [&](const std::vector<double>& known) {
    auto scaled = [](double low, double high, double nominal, double miss) {
      const double d = nominal - miss;
      const double move = ((d >= 0 ? 1 + d : std::exp(d)) - 1) * (high - low) / 2;
      return std::pair{low - move, high + move};
    };
    const auto [low80, high80] = scaled(quantile(known, 0.10), quantile(known, 0.90), 0.2, out.miss80);
    const auto [low95, high95] = scaled(quantile(known, 0.025), quantile(known, 0.975), 0.05, out.miss95);
    return std::array<double, 4>{low80, high80, std::min(low95, low80), std::max(high95, high80)};
  };
  struct Miss {
    int knownFrom;
    bool miss80, miss95;
  };
  std::vector<Miss> pending;
  auto learn = [&](int row) {
    std::erase_if(pending, [&](const Miss& p) {
      if (p.knownFrom > row) return false;
      out.miss80 += 0.2 * (0.2 - p.miss80);
      out.miss95 += 0.2 * (0.05 - p.miss95);
      return true;
    });
  };
  int months = 0, inside80 = 0, inside95 = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    learn(rowOf[i]);
    const std::vector<double> known = knownAt(rowOf[i]);
    if (known.size() < 24) continue;
    const std::array<double, 4> b = bandOf(known);
    const bool in80 = errors[i] >= b[0] && errors[i] <= b[1];
    const bool in95 = errors[i] >= b[2] && errors[i] <= b[3];
    pending.push_back({rowOf[i] + knownAfter, !in80, !in95});
    if (!counted(i)) continue;
    ++months;
    inside80 += in80;
    inside95 += in95;
  }
  out.held80 = 100.0 * inside80 / months;
  out.held95 = 100.0 * inside95 / months;
  learn(asOf);
  out.today = bandOf(knownAt(asOf));
  return out;
}

TEST(Outlook, BandsAndCoverageFollowFromTheMonthsFile) {
  TempDir dir;
  ASSERT_EQ(runBacktest("-o out " + (kRoot / "data/source/us-monthly.csv").string()), 0) << dir.read("errors.txt");
  const std::vector<Record> months = readCsvRecords(dir.path() / "out/backtest-months.csv");
  std::map<std::string, Record> outlook;
  for (const Record& r : readCsvRecords(dir.path() / "out/backtest-outlook.csv"))
    outlook[r.at("target") + "_" + r.at("horizon") + "m/" + r.at("forecast")] = r;

  // Three models of levels, whose errors are in logs: 100 log(outcome / forecast). Each outcome is
  // known 12 months after the forecast (S&P 500 a year ahead; prices 10 months after
  // the forecast month, published two months later) or 3 months after it.
  struct Case {
    const char* model;
    int knownAfter;
  };
  for (const Case& c : {Case{"sp500_12m", 12}, Case{"sp500_3m", 3}, Case{"cpi_12m", 12}}) {
    SCOPED_TRACE(c.model);
    const std::string m = c.model;
    std::vector<double> errors;  // 100 log(outcome / forecast)
    std::vector<int> rowOf;      // the row (month) of each
    for (std::size_t i = 0; i < months.size(); ++i) {
      const std::string& realised = months[i].at(m + "_realised");
      if (realised.empty()) continue;
      errors.push_back(100 * std::log(number(realised) / number(months[i].at(m + "_predicted"))));
      rowOf.push_back(static_cast<int>(i));
    }
    const Record& row = outlook.at(m + "/model");
    const std::vector<double> last(errors.end() - 240, errors.end());
    const double value = number(row.at("value"));
    for (auto [column, p] : {std::pair{"low80", 0.10}, {"high80", 0.90}, {"low95", 0.025}, {"high95", 0.975}}) {
      SCOPED_TRACE(column);
      const double q = quantile(last, p);
      // The S&P 500 band is a range of index levels: the forecast's level times
      // exp(q / 100); the inflation band moves the price level the same way.
      const double expected = m.starts_with("sp500") ? value * std::exp(q / 100) : (100 + value) * std::exp(q / 100) - 100;
      EXPECT_NEAR(number(row.at(column)), expected, 1e-6 * std::fabs(expected) + 1e-9);
    }

    // A band that leaves out its forecast says which way its errors ran, and how often.
    const double low = quantile(last, 0.10);
    const double high = quantile(last, 0.90);
    const bool leans = low > 0 || high < 0;
    EXPECT_EQ(row.at("outcomes_ran"), leans ? (low > 0 ? "above" : "below") : "");
    if (leans) {
      const auto ran = std::count_if(last.begin(), last.end(), [&](double e) { return low > 0 ? e > 0 : e < 0; });
      EXPECT_NEAR(number(row.at("outcomes_ran_share")), 100.0 * static_cast<double>(ran) / 240.0, 1e-9);
    }

    // The tests of the 1-year S&P 500 band's record, against scripts/size-power-study
    // (numpy, scipy) on the same run: the PIT's F and p and its tenths.
    if (m == "sp500_12m") {
      EXPECT_NEAR(number(row.at("pit_f")), 0.7707920720703791, 1e-9);
      EXPECT_NEAR(number(row.at("pit_p")), 0.5995067067759221, 1e-9);
      EXPECT_EQ(row.at("pit_tenths"), "27 22 19 38 44 48 42 37 42 112");
      const double p = number(row.at("hit_rate_p80"));
      EXPECT_TRUE(p > 0.05 && p <= 1) << p;  // 68 % held, but the hits overlap
    }

    // Coverage: outcomes after December 1989, each inside the band of the errors known
    // at its own forecast month (24 at least, the last 240 at most).
    int counted = 0;
    int inside80 = 0;
    int inside95 = 0;
    for (std::size_t i = 0; i < errors.size(); ++i) {
      const int row = rowOf[i];
      const std::string& forecastMonth = months[static_cast<std::size_t>(row)].at("month");
      const int outcomeYear = std::stoi(forecastMonth.substr(0, 4)) +
                              (std::stoi(forecastMonth.substr(5, 2)) + c.knownAfter - (m == "cpi_12m" ? 2 : 0) - 1) / 12;
      if (outcomeYear <= 1989) continue;
      std::vector<double> known;
      for (std::size_t j = 0; j < errors.size(); ++j)
        if (rowOf[j] + c.knownAfter <= row) known.push_back(errors[j]);
      if (known.size() < 24) continue;
      if (known.size() > 240) known.erase(known.begin(), known.end() - 240);
      ++counted;
      inside80 += errors[i] >= quantile(known, 0.10) && errors[i] <= quantile(known, 0.90);
      inside95 += errors[i] >= quantile(known, 0.025) && errors[i] <= quantile(known, 0.975);
    }
    ASSERT_GT(counted, 300);
    EXPECT_NEAR(number(row.at("coverage80")), 100.0 * inside80 / counted, 1e-9);
    EXPECT_NEAR(number(row.at("coverage95")), 100.0 * inside95 / counted, 1e-9);

    // The calibrated bands, walked again month by month from the same errors.
    const int asOf = static_cast<int>(months.size()) - 1 + monthsBetween(months.back().at("month"), row.at("as_of"));
    const Calibrated calibrated = calibratedBands(errors, rowOf, c.knownAfter, asOf, [&](std::size_t i) {
      const std::string& month = months[static_cast<std::size_t>(rowOf[i])].at("month");
      return std::stoi(month.substr(0, 4)) +
                 (std::stoi(month.substr(5, 2)) + c.knownAfter - (m == "cpi_12m" ? 2 : 0) - 1) / 12 >
             1989;
    });
    EXPECT_NEAR(number(row.at("calibrated_coverage80")), calibrated.held80, 1e-9);
    EXPECT_NEAR(number(row.at("calibrated_coverage95")), calibrated.held95, 1e-9);
    EXPECT_NEAR(number(row.at("calibrated_miss80")), calibrated.miss80, 1e-9);
    EXPECT_NEAR(number(row.at("calibrated_miss95")), calibrated.miss95, 1e-9);
    for (auto [column, q] : {std::pair{"calibrated_low80", calibrated.today[0]}, {"calibrated_high80", calibrated.today[1]},
                             {"calibrated_low95", calibrated.today[2]}, {"calibrated_high95", calibrated.today[3]}}) {
      SCOPED_TRACE(column);
      const double expected = m.starts_with("sp500") ? value * std::exp(q / 100) : (100 + value) * std::exp(q / 100) - 100;
      EXPECT_NEAR(number(row.at(column)), expected, 1e-6 * std::fabs(expected) + 1e-9);
    }
  }
}

// Every calibrated band of the whole table holds 75-85 % (80 % bands) and 91-98 %
// (95 % bands) of the outcomes after 1989, with and without the refit.
TEST(Outlook, CalibratedBandsHoldTheirShareOnTheWholeTable) {
  TempDir dir;
  for (const char* refit : {"", "--refit 240 "}) {
    SCOPED_TRACE(refit);
    ASSERT_EQ(runBacktest("-o out " + std::string(refit) + (kRoot / "data/source/us-monthly.csv").string()), 0)
        << dir.read("errors.txt");
    int bands = 0;
    for (const Record& r : readCsvRecords(dir.path() / "out/backtest-outlook.csv")) {
      SCOPED_TRACE(r.at("target") + "_" + r.at("horizon") + "m/" + r.at("forecast"));
      ++bands;
      EXPECT_GE(number(r.at("calibrated_coverage80")), 75.0);
      EXPECT_LE(number(r.at("calibrated_coverage80")), 85.0);
      EXPECT_GE(number(r.at("calibrated_coverage95")), 91.0);
      EXPECT_LE(number(r.at("calibrated_coverage95")), 98.0);
    }
    EXPECT_EQ(bands, *refit ? 90 : 78);
  }
}

// Today's combinations are those of the rows beside them, and each forecast's mark is
// the verdict of the confidence set after 1989 on squared errors.
TEST(Outlook, CombinesTodaysForecastsAndMarksTheConfidenceSet) {
  TempDir dir;
  oxby::testing::writeFolder(dir.path(), oxby::testing::sampleData("2001-2026"));
  ASSERT_EQ(runBacktest("-o out --refit 120 ."), 0) << dir.read("errors.txt");
  std::map<std::string, std::map<std::string, Record>> byModel;  // "sp500_3" -> forecast -> row
  for (const Record& r : readCsvRecords(dir.path() / "out/backtest-outlook.csv"))
    byModel[r.at("target") + "_" + r.at("horizon")][r.at("forecast")] = r;
  std::map<std::string, std::string> kept;  // "sp500_3/drift" -> "1"
  for (const Record& r : readCsvRecords(dir.path() / "out/backtest-confidence-set.csv"))
    if (r.at("period") == "out_of_sample" && r.at("loss") == "sq")
      kept[r.at("target") + "_" + r.at("horizon") + "/" + r.at("forecast")] = r.at("in_set");
  ASSERT_EQ(byModel.size(), 12u);

  // The index and the rates are shown in proportion to the predicted ratio, so their
  // combinations are those of the values shown.
  struct Case {
    const char* model;
    std::vector<const char*> combined;
  };
  const Case cases[] = {
      {"sp500_3", {"model", "refit", "no_change", "drift", "prevailing_mean"}},
      {"sp500_12", {"model", "refit", "no_change", "drift", "prevailing_mean"}},
      {"tbill_6", {"model", "refit", "no_change", "prevailing_mean"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const auto& rows = byModel.at(c.model);
    std::vector<double> values;
    for (const char* f : c.combined) values.push_back(number(rows.at(f).at("value")));
    double sum = 0;
    for (double v : values) sum += v;
    std::sort(values.begin(), values.end());
    const double mean = sum / static_cast<double>(values.size());
    EXPECT_NEAR(number(rows.at("mean").at("value")), mean, 1e-6 * std::fabs(mean));
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    EXPECT_NEAR(number(rows.at("median").at("value")), median, 1e-6 * std::fabs(mean));
    const double weighted = number(rows.at("dmspe").at("value"));
    EXPECT_GE(weighted, values.front() - 1e-9);
    EXPECT_LE(weighted, values.back() + 1e-9);
    EXPECT_FALSE(rows.at("mean").at("low80").empty());
  }

  // The outlook and the confidence set name a forecast by the same key.
  for (const auto& [model, rows] : byModel) {
    for (const auto& [forecast, row] : rows) {
      SCOPED_TRACE(model + "/" + forecast);
      const auto set = kept.find(model + "/" + forecast);
      ASSERT_NE(set, kept.end());
      EXPECT_EQ(row.at("in_confidence_set"), set->second);
    }
  }
}

}  // namespace

namespace {

// The terminal's summary as one line of text.
std::string summaryOf(const std::string& table) {
  const std::size_t start = table.find("IN PLAIN WORDS\n");
  if (start == std::string::npos) return "";
  std::string text = table.substr(start + 15, table.find("\n\n", start) - start - 15);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// A file without the run's id, which every run has its own of.
std::string withoutRunId(std::string text) {
  const std::size_t at = text.find("<!-- oxby-backtest run ");
  if (at != std::string::npos) text.erase(at, text.find("-->", at) - at);
  return text;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// By default the terminal shows the plain words, the outlook and the table at a glance:
// everything up to the end of the plain words on one 25-row screen, every line within
// 80 columns. --full adds every other table; the files are the same either way. Every
// date is named: no "today" on the terminal, in the outlook file or on the page.
TEST(Outlook, TheTerminalShowsTheSummaryUnlessAskedForEveryTable) {
  TempDir dir;
  const std::string table = (kRoot / "data/source/us-monthly.csv").string();
  for (const char* refit : {"", "--refit 240 "}) {
    SCOPED_TRACE(refit);
    ASSERT_EQ(runBacktest("-o short " + std::string(refit) + table), 0) << dir.read("errors.txt");
    const std::string shown = dir.read("table.txt");
    ASSERT_EQ(runBacktest("-o full --full " + std::string(refit) + table), 0) << dir.read("errors.txt");
    const std::string full = dir.read("table.txt");
    const std::vector<std::string> lines = linesOf(shown);
    std::size_t summaryRows = 0;
    while (summaryRows < lines.size() && lines[summaryRows] != "IN PLAIN WORDS") ++summaryRows;
    while (summaryRows < lines.size() && !lines[summaryRows].empty()) ++summaryRows;
    EXPECT_LE(summaryRows, 25u) << shown;
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
    for (const char* part : {"OUTLOOK AS OF Nov 2025", "TRACK RECORD AT A GLANCE", "--full shows them"})
      EXPECT_NE(shown.find(part), std::string::npos) << part;
    for (const char* part : {"OUTCOMES AFTER DEC 1989", "SUGGESTED PORTFOLIOS", "PORTFOLIOS: certainty", "REFITTED"}) {
      EXPECT_EQ(shown.find(part), std::string::npos) << part;
      if (*refit || std::string(part) != "REFITTED") {
        EXPECT_NE(full.find(part), std::string::npos) << part;
      }
    }
    // The full report is the summary's and then every table.
    EXPECT_EQ(full.substr(0, full.find("Errors of the S&P 500")), shown.substr(0, shown.find("TRACK RECORD")));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "short")) {
      const std::string name = entry.path().filename().string();
      if (name == "backtest-manifest.csv") continue;  // its run id is the run's own
      EXPECT_TRUE(withoutRunId(dir.read("short/" + name)) == withoutRunId(dir.read("full/" + name))) << name;
    }
    // The history ends before the consumer-price gap; the words say so and name the month.
    EXPECT_NE(summaryOf(shown).find("The history ends at Nov 2025, though the table runs to Sep 2026: its cpi column "
                                    "has no value for Oct 2025 (--fill-gaps fills such a gap)."),
              std::string::npos)
        << summaryOf(shown);
    EXPECT_NE(summaryOf(shown).find("As of Nov 2025 the model puts the S&P 500 at "), std::string::npos);
    for (const std::string& text : {shown, full, dir.read("short/backtest.html"), dir.read("short/backtest-outlook.csv")}) {
      std::string lower = text;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      const std::size_t at = lower.find("today");
      EXPECT_EQ(at, std::string::npos) << lower.substr(at < 60 ? 0 : at - 60, 120);
    }
    EXPECT_NE(dir.read("short/backtest.html").find("As of Nov 2025 the model puts the S&amp;P 500 at "),
              std::string::npos);
  }
}

TEST(Outlook, SummaryReadsTheFiguresOfTheRun) {
  TempDir dir;
  oxby::testing::writeFolder(dir.path(), oxby::testing::sampleData("2001-2026"));
  ASSERT_EQ(runBacktest("-o out ."), 0) << dir.read("errors.txt");
  const std::string summary = summaryOf(dir.read("table.txt"));
  ASSERT_FALSE(summary.empty()) << dir.read("table.txt");
  // The folder's first outcomes come in 2007; the 1-year model's figure, its place in
  // the set and its band's record are those of the outlook file.
  EXPECT_EQ(summary.rfind("Since 2007, ", 0), 0u) << summary;
  Record model;
  for (const Record& r : readCsvRecords(dir.path() / "out/backtest-outlook.csv"))
    if (r.at("target") == "sp500" && r.at("horizon") == "12" && r.at("forecast") == "model") model = r;
  const char* heldText = number(model.at("coverage80")) < 75 ? "band held only " : "band held ";
  for (const std::string& part :
       {std::string("As of Mar 2026 the model puts the S&P 500 at 5456.81 for Mar 2027"),
        std::string(model.at("in_confidence_set") == "1" ? "a forecast the confidence set keeps"
                                                         : "from a model the confidence set leaves out"),
        "The 1-year S&P 500 model's 80 % " + std::string(heldText) +
            std::to_string(std::lround(number(model.at("coverage80")))) + " % of outcomes"})
    EXPECT_NE(summary.find(part), std::string::npos) << part << "\n" << summary;
  // What the summary says the 1-year set keeps is what the set's file keeps.
  std::vector<std::string> kept;
  for (const Record& r : readCsvRecords(dir.path() / "out/backtest-confidence-set.csv"))
    if (r.at("target") == "sp500" && r.at("horizon") == "12" && r.at("period") == "out_of_sample" &&
        r.at("loss") == "sq" && r.at("in_set") == "1")
      kept.push_back(r.at("forecast"));
  const std::map<std::string, std::string> words{
      {"model", "the model"},           {"ct", "the restricted model"},
      {"mean", "the mean combination"}, {"median", "the median combination"},
      {"dmspe", "the error-weighted combination"}, {"no_change", "no change"},
      {"drift", "the drift"},           {"prevailing_mean", "the prevailing mean"}};
  const std::size_t clause = summary.find("at 1 year the confidence set keeps ");
  ASSERT_NE(clause, std::string::npos) << summary;
  const std::string keeps = summary.substr(clause, summary.find('.', clause) - clause);
  ASSERT_FALSE(kept.empty());
  for (const auto& [key, word] : words) {
    const bool inSet = std::find(kept.begin(), kept.end(), key) != kept.end();
    if (key == "model") {
      EXPECT_EQ(keeps.find("but not the model") == std::string::npos, inSet) << keeps;
    } else if (kept.size() <= 4) {
      EXPECT_EQ(keeps.find(word) != std::string::npos, inSet) << word << ": " << keeps;
    }
  }
}

}  // namespace
