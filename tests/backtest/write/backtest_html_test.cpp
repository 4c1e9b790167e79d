#include <gtest/gtest.h>
#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_session.h"

namespace {

using oxby::testing::readCsvRecords;
using oxby::testing::readFile;

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;


std::string attribute(const std::string& tag, const std::string& name) {
  const std::string key = name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  return tag.substr(start, tag.find('"', start) - start);
}

// A table row of the page: its data- attributes and its cells by class.
struct PageRow {
  std::string tag;
  std::map<std::string, std::string> cells;
};

std::vector<PageRow> pageRows(const std::string& html, const std::string& keyAttribute) {
  std::vector<PageRow> rows;
  for (std::size_t at = html.find("<tr"); at != std::string::npos; at = html.find("<tr", at + 1)) {
    PageRow row;
    row.tag = html.substr(at, html.find('>', at) - at);
    if (attribute(row.tag, keyAttribute).empty()) continue;
    const std::size_t end = html.find("</tr>", at);
    for (std::size_t td = html.find("<td", at); td < end; td = html.find("<td", td + 1)) {
      const std::size_t open = html.find('>', td);
      const std::string cls = attribute(html.substr(td, open - td), "class");
      row.cells[cls] = html.substr(open + 1, html.find("</td>", open) - open - 1);
    }
    rows.push_back(row);
  }
  return rows;
}

// What the page shows for a CSV figure: rounded to the page's decimals, with the
// page's unit after it, and no minus sign on a figure that rounds to nothing.
std::string shown(const std::string& field, double scale, int decimals, const std::string& unit) {
  if (field.empty()) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, scale * std::strtod(field.c_str(), nullptr));
  std::string s = text;
  if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
  return s + unit;
}

class BacktestPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new oxby::testing::TempDir;
    const std::string command = std::string(OXBY_TOOLS_DIR) + "/oxby-backtest -o out " +
                                (kRoot / "data/source/us-monthly.csv").string() + " > table.txt 2> errors.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folder_->read("errors.txt");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::filesystem::path out() { return folder_->path() / "out"; }
  static inline oxby::testing::TempDir* folder_ = nullptr;
};

// The page's cells of a loss's p under each null, as the CSV record gives them: the
// stricter null's in bold, "-" where there is no test.
template <typename Record>
void expectPCells(const PageRow& row, const std::string& cells, const Record& r, const std::string& loss) {
  for (const std::string null : {"ar1", "bootstrap"}) {
    SCOPED_TRACE(loss + " " + null);
    const std::string& p = r.at(loss + "_p_" + null);
    const std::string text = shown(p, 1, 3, "");
    const std::string expected = p.empty() ? "-" : r.at(loss + "_stricter_null") == null ? "<b>" + text + "</b>" : text;
    EXPECT_EQ(row.cells.at(cells + "-p-" + null), expected);
  }
}

TEST_F(BacktestPage, ScoresAreThoseOfTheCsv) {
  const std::string html = readFile(out() / "backtest.html");
  // The page's score tables are those of the fixed models; the other forecasts are
  // in the file alone.
  auto csv = readCsvRecords(out() / "backtest-scores.csv");
  std::erase_if(csv, [](const auto& r) { return r.at("model").find('_') != r.at("model").rfind('_'); });
  std::map<std::string, PageRow> page;
  for (const PageRow& row : pageRows(html, "data-baseline"))
    page[attribute(row.tag, "data-model") + "," + attribute(row.tag, "data-period") + "," +
         attribute(row.tag, "data-baseline") + (row.tag.find("\"model\"") != std::string::npos ? "/model" : "")] = row;
  ASSERT_GT(csv.size(), 40u);
  // Each CSV row is one baseline line; the first baseline of a model also gives its
  // own line.
  EXPECT_EQ(page.size(), csv.size() + 12 * 3);
  for (const auto& r : csv) {
    const std::string key = r.at("model") + "," + r.at("period") + "," + r.at("baseline");
    SCOPED_TRACE(key);
    ASSERT_TRUE(page.count(key));
    const PageRow& against = page[key];
    const std::string unit = r.at("model").rfind("tb", 0) == 0 ? " pt" : " %";
    EXPECT_EQ(against.cells.at("baseline-mae"), shown(r.at("baseline_mae"), 1, 2, unit));
    EXPECT_EQ(against.cells.at("baseline-rmse"), shown(r.at("baseline_rmse"), 1, 2, unit));
    EXPECT_EQ(against.cells.at("months"), r.at("months"));
    EXPECT_EQ(against.cells.at("r2-os"), r.at("r2_os").empty() ? "-" : shown(r.at("r2_os"), 1, 1, " %"));
    expectPCells(against, "abs", r, "abs");
    expectPCells(against, "sq", r, "sq");
    if (r.at("baseline") != "no_change") continue;
    ASSERT_TRUE(page.count(key + "/model"));
    const PageRow& model = page[key + "/model"];
    EXPECT_EQ(model.cells.at("months"), r.at("months"));
    EXPECT_EQ(model.cells.at("mae"), shown(r.at("mae"), 1, 2, unit));
    EXPECT_EQ(model.cells.at("rmse"), shown(r.at("rmse"), 1, 2, unit));
    EXPECT_EQ(model.cells.at("hit"), shown(r.at("hit_rate"), 1, 1, " %"));
    EXPECT_EQ(model.cells.at("up"), shown(r.at("share_up"), 1, 1, " %"));
  }
}

TEST_F(BacktestPage, PortfolioFiguresAreThoseOfTheCsv) {
  const std::string html = readFile(out() / "backtest.html");
  const auto stats = readCsvRecords(out() / "backtest-portfolio-stats.csv");
  const auto statRows = pageRows(html, "data-portfolio");
  ASSERT_EQ(statRows.size(), stats.size());
  ASSERT_EQ(stats.size(), 18u);  // six portfolios, three periods
  struct Column {
    const char* name;
    double scale;
    int decimals;
    const char* unit;
  };
  const Column columns[] = {{"growth", 1, 0, ""},        {"annual_return", 100, 1, " %"}, {"volatility", 100, 1, " %"},
                            {"worst_year", 100, 1, " %"}, {"max_drawdown", 100, 1, " %"}, {"sharpe", 1, 2, ""},
                            {"real_return", 100, 1, " %"}, {"turnover", 100, 1, " %"}};
  // The page shows the periods out of sample first; the file keeps its own order.
  std::map<std::string, PageRow> byKey;
  for (const PageRow& row : statRows) byKey[attribute(row.tag, "data-portfolio") + " " + attribute(row.tag, "data-period")] = row;
  ASSERT_EQ(byKey.size(), stats.size());
  for (std::size_t i = 0; i < stats.size(); ++i) {
    const std::string key = stats[i].at("portfolio") + " " + stats[i].at("period");
    SCOPED_TRACE(key);
    ASSERT_TRUE(byKey.count(key));
    for (const Column& c : columns)
      EXPECT_EQ(byKey[key].cells.at(c.name), shown(stats[i].at(c.name), c.scale, c.decimals, c.unit)) << c.name;
  }

  const auto years = readCsvRecords(out() / "backtest-portfolios.csv");
  const auto yearRows = pageRows(html, "data-december");
  ASSERT_EQ(yearRows.size(), years.size());
  for (std::size_t i = 0; i < years.size(); ++i) {
    SCOPED_TRACE(years[i].at("december"));
    EXPECT_EQ(attribute(yearRows[i].tag, "data-december"), years[i].at("december"));
    for (const char* name : {"conservative_return", "aggressive_return", "bills_return", "bonds_return", "stocks_return",
                             "stocks_bonds_60_40_return"})
      EXPECT_EQ(yearRows[i].cells.at(name), shown(years[i].at(name), 100, 1, " %")) << name;
  }
}

TEST_F(BacktestPage, NeedsNothingButItself) {
  const std::string html = readFile(out() / "backtest.html");
  // The drawings inline: a fan chart per target; the twelve models and the changes of
  // the six rate models; growth and drawdowns over all years and from December 1989;
  // the rolling volatility and Sharpe ratio.
  // Each drawn twice: for the page, and for a phone's width.
  for (const char* kind : {"<div class=\"chart-page\">\n<svg ", "<div class=\"chart-phone\">\n<svg "}) {
    std::size_t drawings = 0;
    for (std::size_t at = html.find(kind); at != std::string::npos; at = html.find(kind, at + 1)) ++drawings;
    EXPECT_EQ(drawings, 4u + 12u + 6u + 4u + 2u) << kind;
  }
  for (const char* outside : {"<script", "<link", "src=", "href=", "url(http", "@import"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  // Every drawing clips its lines to its own plot.
  for (const char* id : {"plot-sp500_3m", "plot-cpi_12m", "plot-growth", "plot-drawdowns", "plot-outlook_sp500",
                         "plot-growth_out_of_sample", "plot-tbond_3m_change", "plot-rolling_sharpe"})
    EXPECT_NE(html.find(std::string("clipPath id=\"") + id + "\""), std::string::npos) << id;
}

TEST_F(BacktestPage, OpensWithTheSummaryAndTheOutlookThenTheMonthsOutOfSample) {
  const std::string html = readFile(out() / "backtest.html");
  const std::size_t summary = html.find("<h2 id=\"summary\"");
  const std::size_t outlook = html.find("<h2 id=\"outlook\"");
  const std::size_t outside = html.find("<h2 id=\"out-of-sample\"");
  const std::size_t fitted = html.find("<h2 id=\"fitted\"");
  ASSERT_NE(fitted, std::string::npos);
  EXPECT_LT(outlook, outside);
  EXPECT_LT(outside, fitted);
  EXPECT_EQ(html.find("<h2", html.find("</h1>")), summary);
  EXPECT_EQ(html.find("<h2", summary + 1), outlook);
  // The first score table is the one out of sample.
  EXPECT_EQ(attribute(pageRows(html, "data-baseline").front().tag, "data-period"), "out_of_sample");
}

// What the browser shows: a verdict colour that a row's own colour does not override,
// explained beside the first table that uses it; and chart text of at least 10 px
// wherever a drawing is shown: the page's from the narrowest screen that shows it
// (the phone's drawing in its place below), the phone's on a phone 360 px wide.
TEST_F(BacktestPage, VerdictColoursAndPhoneWidthRules) {
  const std::string html = readFile(out() / "backtest.html");
  for (const char* rule : {"tr.baseline td.name.better-model,", "tr.baseline td.name.better-baseline,"}) {
    const std::size_t at = html.find(rule);
    ASSERT_NE(at, std::string::npos) << rule;
    EXPECT_NE(html.substr(at, html.find('}', at) - at).find("color:"), std::string::npos) << rule;
  }
  std::size_t firstVerdict = std::string::npos;
  for (const char* cls : {"class=\"name better-model\"", "class=\"name better-baseline\"", "class=\"name unsure\""})
    firstVerdict = std::min(firstVerdict, html.find(cls));
  ASSERT_NE(firstVerdict, std::string::npos);
  const std::size_t legend = html.find("<p class=\"legend\">");
  ASSERT_LT(legend, firstVerdict);
  EXPECT_GT(html.find("</table>", legend), firstVerdict);  // no table between them
  const std::string legendText = html.substr(legend, html.find("</p>", legend) - legend);
  for (const char* colour : {"better-model", "better-baseline", "unsure"})
    EXPECT_NE(legendText.find(std::string("<span class=\"") + colour + "\">"), std::string::npos) << colour;

  const std::size_t query = html.find("@media (max-width: ");
  ASSERT_NE(query, std::string::npos);
  const double narrowest = std::strtod(html.c_str() + query + 19, nullptr) + 1;
  const std::size_t body = html.find("<body>");
  for (const auto& [kind, screen] : {std::pair{"<div class=\"chart-page\">", narrowest}, std::pair{"<div class=\"chart-phone\">", 360.0}}) {
    SCOPED_TRACE(kind);
    const std::size_t at = html.find(kind, body);
    ASSERT_NE(at, std::string::npos);
    const std::string drawing = html.substr(at, html.find("</svg>", at) - at);
    const double drawn = std::strtod(drawing.c_str() + drawing.find("width=\"") + 7, nullptr);
    const double shownWidth = std::min(drawn, screen - 2 * 16);  // the page's margins
    for (std::size_t f = drawing.find("font-size"); f != std::string::npos; f = drawing.find("font-size", f + 1)) {
      const double size = std::strtod(drawing.c_str() + drawing.find_first_of("0123456789", f), nullptr);
      EXPECT_GE(size * shownWidth / drawn, 10.0) << drawing.substr(f, 20);
    }
  }
  // The phone's drawings keep their titles within their width, over several lines.
  for (std::size_t at = html.find("<div class=\"chart-phone\">"); at != std::string::npos;
       at = html.find("<div class=\"chart-phone\">", at + 1)) {
    const std::size_t end = html.find("</svg>", at);
    for (std::size_t t = html.find("font-size=\"16\"", at); t < end; t = html.find("font-size=\"16\"", t + 1)) {
      const std::size_t open = html.find('>', t) + 1;
      std::string line = html.substr(open, html.find("</text>", open) - open);
      if (const std::size_t amp = line.find("&amp;"); amp != std::string::npos) line.replace(amp, 5, "&");
      EXPECT_LE(line.size(), 36u) << line;
    }
  }
}

// The points of an SVG path, in order, whatever its commands.
std::vector<std::pair<double, double>> pathPoints(const std::string& d) {
  std::vector<std::pair<double, double>> points;
  std::istringstream in(d);
  for (std::string word; in >> word;) {
    if (word == "Z") continue;
    std::string y;
    in >> y;
    points.emplace_back(std::strtod(word.c_str() + 1, nullptr), std::strtod(y.c_str(), nullptr));
  }
  return points;
}

// The `d` of the first path in `svg` whose tag holds `mark`.
std::string pathWith(const std::string& svg, const std::string& mark) {
  const std::size_t at = svg.find(mark);
  if (at == std::string::npos) return {};
  const std::size_t open = svg.rfind("<path", at);
  return attribute(svg.substr(open, svg.find('>', at) - open), "d");
}

// The fan charts outline the model's calibrated bands over its empirical ones, with a
// legend entry each, in the SVG files and in the page's drawings for a screen and a
// phone. The scale is linear, so each edge's height above today's figure at 3 months
// is in the proportion of the outlook file's band ends.
TEST_F(BacktestPage, FanChartsOutlineTheCalibratedBands) {
  std::map<std::string, std::map<std::string, std::string>> model;  // "sp500_3" -> its row
  for (const auto& r : readCsvRecords(out() / "backtest-outlook.csv"))
    if (r.at("forecast") == "model") model[r.at("target") + "_" + r.at("horizon")] = r;
  const std::string html = readFile(out() / "backtest.html");
  const std::size_t fan = html.find("id=\"plot-outlook_tbill");
  ASSERT_NE(fan, std::string::npos);
  const std::size_t screen = html.rfind("<div class=\"chart-page\">", fan);
  const std::size_t phone = html.find("<div class=\"chart-phone\">", fan);
  ASSERT_NE(phone, std::string::npos);
  const std::string onScreen = html.substr(screen, phone - screen);
  const std::string onPhone = html.substr(phone, html.find("</svg>", phone) - phone);
  for (const std::string target : {"sp500", "tbill"}) {
    const std::string file = readFile(out() / ("backtest-outlook-" + target + ".svg"));
    for (const std::string& svg : target == "tbill" ? std::vector{file, onScreen, onPhone} : std::vector{file}) {
      SCOPED_TRACE(target);
      for (const char* entry : {">calibrated 80 % band<", ">calibrated 95 % band<"})
        EXPECT_NE(svg.find(entry), std::string::npos) << entry;
      const auto empirical = pathPoints(pathWith(svg, "fill-opacity=\"0.32\""));
      const auto calibrated = pathPoints(pathWith(svg, "stroke-dasharray=\"6 3\" stroke-linejoin"));
      // Today's point and the three horizons along each edge.
      ASSERT_EQ(empirical.size(), 8u);
      ASSERT_EQ(calibrated.size(), 8u);
      const auto& row = model.at(target + "_3");
      const double value = std::strtod(row.at("value").c_str(), nullptr);
      const double change = std::strtod(row.at("change").c_str(), nullptr);
      const double today = target == "sp500" ? value / (1 + change / 100) : value - change;
      const double y0 = empirical.front().second;
      for (auto [column, point] : {std::pair{"high80", 1}, {"low80", 6}}) {
        SCOPED_TRACE(column);
        const double shown = (calibrated[static_cast<std::size_t>(point)].second - y0) /
                             (empirical[static_cast<std::size_t>(point)].second - y0);
        const double file = (std::strtod(row.at(std::string("calibrated_") + column).c_str(), nullptr) - today) /
                            (std::strtod(row.at(column).c_str(), nullptr) - today);
        EXPECT_NEAR(shown, file, 0.02 * std::fabs(file));
      }
    }
  }
}

// In a browser at 1280 px every column of every table shows; at 390 px every chart
// fits the screen, with its text whole and no smaller than 10 px. Where Chromium is
// installed.
TEST_F(BacktestPage, EveryColumnAndChartShowsInABrowser) {
  if (std::system("command -v chromium > /dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
  for (const char* width : {"1280", "390"}) {
    SCOPED_TRACE(width);
    const std::string command = "/usr/bin/python3 " + (kRoot / "tests/backtest/page_layout.py").string() + " " +
                                (out() / "backtest.html").string() + " " + width + " > layout.txt 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folder_->read("layout.txt");
  }
}

// A ratio over a downside deviation or a drawdown below 0.5 % is a dash, never a
// figure that reads as a feat (the conservative portfolio's Calmar ratio over a
// drawdown of 0.0 %); over any larger one it is a figure.
TEST_F(BacktestPage, NoRatioOverADenominatorNearZero) {
  const std::string html = readFile(out() / "backtest.html");
  int dashes = 0;
  const std::vector<PageRow> rows = pageRows(html, "data-tear-sheet");
  ASSERT_FALSE(rows.empty());
  for (const PageRow& row : rows) {
    SCOPED_TRACE(row.tag);
    for (const auto& [ratio, denominator] : {std::pair{"sortino", "downside"}, std::pair{"calmar", "max_drawdown"}}) {
      const double percent = std::fabs(std::strtod(row.cells.at(denominator).c_str(), nullptr));
      const std::string shown = row.cells.at(ratio);
      if (percent < 0.5) {
        EXPECT_EQ(shown, "-") << ratio << " over " << row.cells.at(denominator);
        ++dashes;
      } else {
        EXPECT_TRUE(!shown.empty() && std::isdigit(static_cast<unsigned char>(shown.back()))) << ratio << ": " << shown;
      }
    }
  }
  EXPECT_GE(dashes, 3);  // the conservative portfolio's two, the bills' drawdown
  EXPECT_NE(html.find("A dash stands for a ratio over a downside deviation or a drawdown below 0.5 %"), std::string::npos);
}

// Weights are single-precision fractions, written in the fewest digits that read back
// as the stored float, and no cash is a remnant of rounding the other weights.
TEST_F(BacktestPage, WeightsAreWrittenAsStored) {
  const auto years = readCsvRecords(out() / "backtest-portfolios.csv");
  ASSERT_FALSE(years.empty());
  for (const auto& year : years) {
    for (const char* portfolio : {"conservative", "aggressive"}) {
      for (const char* asset : {"_stocks", "_bonds", "_bills", "_cash"}) {
        const std::string field = year.at(std::string(portfolio) + asset);
        SCOPED_TRACE(year.at("december") + " " + portfolio + asset + " " + field);
        const float stored = std::strtof(field.c_str(), nullptr);
        char text[32];
        const auto [end, ec] = std::to_chars(text, text + sizeof text, stored);
        EXPECT_EQ(std::string(text, end), field);
        if (std::string(asset) == "_cash") {
          EXPECT_TRUE(stored == 0.0f || std::fabs(stored) >= 1e-7f);
        }
      }
    }
  }
}

// An HTML checker finds no error in the page, where the checker is installed.
TEST_F(BacktestPage, HtmlCheckerFindsNoError) {
  if (std::system("command -v tidy > /dev/null 2>&1") != 0) GTEST_SKIP() << "tidy is not installed";
  const std::string command = "tidy -q -e " + (out() / "backtest.html").string() + " > tidy.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // 0: clean, 1: warnings only, 2: errors.
  EXPECT_EQ(WEXITSTATUS(status), 0) << folder_->read("tidy.txt");
}

// Runs the tool in dir with the arguments (which write to out/) and gives its page,
// or nothing when the run fails.
std::string pageOf(const oxby::testing::TempDir& dir, const std::string& arguments) {
  const std::string command = std::string(OXBY_TOOLS_DIR) + "/oxby-backtest " + arguments + " > table.txt 2> errors.txt";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.read("errors.txt");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return readFile(dir.path() / "out/backtest.html");
}

// Data on one side of December 1989 show that period once: an "all" table would
// repeat it, as on the terminal.
TEST(BacktestPageOnePeriod, ShowsThePeriodOnce) {
  oxby::testing::TempDir dir;
  const std::string html = pageOf(dir, "-o out " + (kRoot / "data/1963-1989").string());
  ASSERT_FALSE(html.empty());
  EXPECT_NE(html.find("<h3>Years held within the fitted period, 20 years"), std::string::npos);
  EXPECT_EQ(html.find("<h3>All years"), std::string::npos);
  EXPECT_EQ(html.find("<h3>All outcomes"), std::string::npos);
  EXPECT_EQ(html.find("data-period=\"all\""), std::string::npos);
}

// With a refit the page adds the comparison with the fixed models and the
// coefficients, each the figures of its CSV file.
TEST(BacktestPageRefit, RefitTablesAreThoseOfTheCsv) {
  oxby::testing::TempDir dir;
  const std::string html = pageOf(dir, "--refit 240 -o out " + (kRoot / "data/source/us-monthly.csv").string());
  ASSERT_FALSE(html.empty());
  auto general = [](const std::string& field, const char* pattern) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, std::strtod(field.c_str(), nullptr));
    return std::string(text);
  };

  const auto comparison = readCsvRecords(dir.path() / "out/backtest-refit-vs-fixed.csv");
  std::vector<PageRow> compared;
  for (const PageRow& row : pageRows(html, "data-period"))
    if (row.cells.count("refit_mae")) compared.push_back(row);
  ASSERT_EQ(comparison.size(), 36u);  // twelve models, three periods
  ASSERT_EQ(compared.size(), comparison.size());
  for (std::size_t i = 0; i < comparison.size(); ++i) {
    const auto& r = comparison[i];
    SCOPED_TRACE(r.at("model") + " " + r.at("period"));
    EXPECT_EQ(attribute(compared[i].tag, "data-model"), r.at("model"));
    EXPECT_EQ(attribute(compared[i].tag, "data-period"), r.at("period"));
    const std::string unit = r.at("model").rfind("tb", 0) == 0 ? " pt" : " %";
    EXPECT_EQ(compared[i].cells.at("fixed_mae"), shown(r.at("fixed_mae"), 1, 2, unit));
    EXPECT_EQ(compared[i].cells.at("refit_mae"), shown(r.at("refit_mae"), 1, 2, unit));
    expectPCells(compared[i], "abs", r, "abs");
    expectPCells(compared[i], "sq", r, "sq");
  }

  const auto coefficients = readCsvRecords(dir.path() / "out/backtest-coefficients.csv");
  const auto terms = pageRows(html, "data-term");
  ASSERT_EQ(terms.size(), coefficients.size());
  for (std::size_t i = 0; i < coefficients.size(); ++i) {
    const auto& r = coefficients[i];
    SCOPED_TRACE(r.at("model") + " term " + r.at("term"));
    EXPECT_EQ(attribute(terms[i].tag, "data-model"), r.at("model"));
    EXPECT_EQ(attribute(terms[i].tag, "data-term"), r.at("term"));
    EXPECT_EQ(terms[i].cells.at("fixed"), general(r.at("fixed"), "%.3e"));
    EXPECT_EQ(terms[i].cells.at("refit"), general(r.at("refit"), "%.3e"));
    EXPECT_EQ(terms[i].cells.at("std_error"), general(r.at("std_error"), "%.3e"));
    EXPECT_EQ(terms[i].cells.at("t_value"), r.at("t_value").empty() ? "" : shown(r.at("t_value"), 1, 2, ""));
    EXPECT_EQ(terms[i].cells.at("primary_t"), r.at("primary_t").empty() ? "" : shown(r.at("primary_t"), 1, 2, ""));
    // A term is marked only where the verdict says it is beyond chance.
    std::string p = terms[i].cells.at("primary_p");
    const bool marked = p.rfind("<strong>", 0) == 0;
    if (marked) p = p.substr(8, p.size() - 17);
    EXPECT_EQ(p, r.at("primary_p").empty() ? "" : shown(r.at("primary_p"), 1, 3, ""));
    EXPECT_EQ(marked, r.at("verdict") == "beyond chance");
  }
}

}  // namespace
