// Figures beyond anything the target did in the data: the rule on worked cases, and
// the whole outlook of the real history checked row by row against ranges worked out
// again here from the data alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "backtest/judge/plausibility.h"
#include "backtest/run/monthly_history.h"
#include "backtest/write/summary_text.h"
#include "support/test_session.h"

namespace oxby::backtest {
namespace {

using oxby::testing::readFile;
using oxby::testing::TempDir;

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;

// A bill rate seen between 0.5 % and 15 %, that fell at most 3 points and rose at most
// 4 in a year (model 9); an index that fell at most 40 % and rose at most 50 % (model 3).
TEST(Plausibility, FiguresBeyondTheRangeSayWhy) {
  const HistoricalRange bill{0.5, 15.0, -3.0, 4.0};
  const HistoricalRange index{std::nullopt, std::nullopt, -40.0, 50.0};
  struct Case {
    const char* what;
    const HistoricalRange& range;
    int model;
    double now;
    double figure;
    const char* reason;  // empty: within the range
  };
  const Case cases[] = {
      {"a rate inside", bill, 9, 4.0, 6.5, ""},
      {"a rise as large as any", bill, 9, 4.0, 8.0, ""},
      {"a rise larger than any", bill, 9, 4.0, 8.5,
       "is a rise of 4.50 points in 1 year: more than any in the data (4.00 points)"},
      {"a fall larger than any", bill, 9, 4.0, 0.75,
       "is a fall of 3.25 points in 1 year: more than any in the data (3.00 points)"},
      {"a rate below zero", bill, 9, 4.0, -0.2, "is below the lowest bill rate in the data (0.50 %)"},
      {"a rate above the highest", bill, 9, 14.0, 15.5, "is above the highest bill rate in the data (15.00 %)"},
      {"an index level above any is no fault", index, 3, 6000.0, 8400.0, ""},
      {"an index rise larger than any", index, 3, 6000.0, 9300.0,
       "is a rise of 55.0 % in 1 year: more than any in the data (50.0 %)"},
      {"an index fall larger than any", index, 3, 6000.0, 3000.0,
       "is a fall of 50.0 % in 1 year: more than any in the data (40.0 %)"},
      {"not a number", bill, 9, 4.0, std::nan(""), "is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> why = beyondRange(c.range, c.model, c.now, c.figure);
    EXPECT_EQ(why.value_or(""), c.reason);
    if (why) {
      EXPECT_EQ(why->find(','), std::string::npos) << "a reason is one field of a CSV row";
    }
  }
}

// The range of a history whose bill rate steps 2, 5, 1, 3 four months apart: over 3
// months (model 7) it rose 3 points and fell 4 at most, its lowest 1 % and highest 5 %.
TEST(Plausibility, TheRangeIsWhatTheTargetDidOverTheHorizon) {
  MonthlyHistory h;
  h.firstYear = 1990;
  const double steps[] = {2, 5, 1, 3};
  for (SeriesId s = 1; s <= kSeriesCount; ++s)
    for (int k = 0; k < 16; ++k) h.of(s).push_back(s == kTBill ? static_cast<float>(steps[k / 4]) : 100.0f);
  const HistoricalRange r = historicalRange(h, 7);
  EXPECT_EQ(r.lowest, 1.0);
  EXPECT_EQ(r.highest, 5.0);
  EXPECT_EQ(r.rise, 3.0);
  EXPECT_EQ(r.fall, -4.0);
}

TEST(Plausibility, TheSummarySaysWhichForecastsNotToTakeAndWhy) {
  SummaryFigures f;
  f.implausible = {"the refitted model's 28.72 % for the bill rate in 1 year is above the highest bill rate in the "
                   "data (15.92 %)"};
  f.implausibleBands = 3;
  std::vector<std::string> s = summarySentences(f);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back(),
            "Not to be taken as forecasts: the refitted model's 28.72 % for the bill rate in 1 year is above the "
            "highest bill rate in the data (15.92 %); the bands of 3 more forecasts reach beyond anything their "
            "target did in the data (marked * in the outlook).");
  f.implausible.clear();
  f.implausibleBands = 1;
  s = summarySentences(f);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back(),
            "The band of 1 forecast reaches beyond anything their target did in the data (marked * in the outlook): "
            "those band ends are not to be taken as forecasts.");
  f.implausibleBands = 0;
  for (const std::string& sentence : summarySentences(f)) EXPECT_EQ(sentence.find("not to be taken"), std::string::npos);
}

// The figure the outlook shows at month k, written out again: the index, a rate, or
// the rise of consumer prices over the twelve months to k.
std::optional<double> figureAt(const MonthlyHistory& h, const std::string& target, int k) {
  const SeriesId s = target == "sp500" ? kSP500 : target == "tbond" ? kTBond : target == "tbill" ? kTBill : kCPI;
  if (k < 0 || k >= h.length() || !h.has(s, k)) return std::nullopt;
  if (s != kCPI) return h.at(s, k);
  if (k < 12 || !h.has(s, k - 12)) return std::nullopt;
  return 100.0 * h.at(s, k) / h.at(s, k - 12) - 100.0;
}

std::vector<std::map<std::string, std::string>> outlookRows(const std::filesystem::path& file) {
  std::istringstream in(readFile(file));
  std::string line;
  auto fields = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string f;
    while (std::getline(s, f, ',')) out.push_back(f);
    if (!text.empty() && text.back() == ',') out.emplace_back();
    return out;
  };
  while (std::getline(in, line) && line.starts_with("#")) {
  }
  const std::vector<std::string> header = fields(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = fields(line);
    EXPECT_EQ(f.size(), header.size()) << line;
    auto& r = rows.emplace_back();
    for (std::size_t i = 0; i < header.size() && i < f.size(); ++i) r[header[i]] = f[i];
  }
  return rows;
}

// Every figure of the outlook on the real history, the bill rate's refit among them:
// a forecast or a band end beyond the lowest or highest figure of the data, or a move
// from today larger than any over its horizon, is in a row marked not plausible, with a
// reason; every other row is plausible. The terminal marks the same rows, the page too.
TEST(Plausibility, NoFigureBeyondTheHistoryIsLeftUnmarked) {
  const std::filesystem::path source = kRoot / "data/source/us-monthly.csv";
  const HistoryLoad load = loadHistory(source);
  ASSERT_TRUE(load.ok()) << load.error;
  const MonthlyHistory& h = load.history;
  TempDir dir;
  const std::string command = std::string(OXBY_TOOLS_DIR) + "/oxby-backtest -o out --refit 240 " + source.string() +
                              " > table.txt 2> errors.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.read("errors.txt");
  const auto rows = outlookRows(dir.path() / "out/backtest-outlook.csv");
  ASSERT_EQ(rows.size(), 90u);  // 8 forecasts of the S&P 500 and of inflation, 7 of each rate, at 3 horizons
  int marked = 0;
  for (const auto& row : rows) {
    const std::string& target = row.at("target");
    const int horizon = std::stoi(row.at("horizon"));
    SCOPED_TRACE(target + " " + row.at("horizon") + " " + row.at("forecast"));
    const bool index = target == "sp500";
    double lowest = INFINITY, highest = -INFINITY, fall = 0, rise = 0;
    for (int k = 0; k < h.length(); ++k) {
      const std::optional<double> v = figureAt(h, target, k);
      if (!v) continue;
      lowest = std::min(lowest, *v);
      highest = std::max(highest, *v);
      if (const std::optional<double> later = figureAt(h, target, k + horizon)) {
        const double d = index ? 100.0 * (*later / *v - 1.0) : *later - *v;
        fall = std::min(fall, d);
        rise = std::max(rise, d);
      }
    }
    const double value = std::stod(row.at("value"));
    const double change = std::stod(row.at("change"));
    const double now = index ? value * 100.0 / (100.0 + change) : value - change;
    bool beyond = false;
    for (const char* column : {"value", "low80", "high80", "low95", "high95", "calibrated_low80", "calibrated_high80",
                                "calibrated_low95", "calibrated_high95"}) {
      if (row.at(column).empty()) continue;
      const double figure = std::stod(row.at(column));
      const double d = index ? 100.0 * (figure / now - 1.0) : figure - now;
      // A tolerance for the index's change, kept in single precision.
      const double slack = index ? 1e-4 : 1e-9;
      if ((!index && (figure < lowest || figure > highest)) || d < fall - slack || d > rise + slack) beyond = true;
    }
    EXPECT_EQ(row.at("plausible"), beyond ? "0" : "1");
    EXPECT_EQ(row.at("reason").empty(), !beyond) << row.at("reason");
    marked += beyond ? 1 : 0;
  }
  EXPECT_GT(marked, 0) << "the real history has bands beyond it";
  const std::string table = dir.read("table.txt");
  int starred = 0;  // rows of the outlook's tables, "12m*model", "3m *drift"
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == '*') ++starred;
  EXPECT_EQ(starred, marked) << table;
  const std::string page = readFile(dir.path() / "out/backtest.html");
  int flagged = 0;
  for (std::size_t at = page.find("name implausible"); at != std::string::npos; at = page.find("name implausible", at + 1))
    ++flagged;
  EXPECT_EQ(flagged, marked);
  EXPECT_NE(page.find("beyond anything their target did in the data"), std::string::npos);
}

}  // namespace
}  // namespace oxby::backtest
