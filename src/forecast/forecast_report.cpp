/*
 * Makes the forecast for the latest month of the S&P 500 series and hands it on to the asset
 * allocation. runForecast first has the observation table checked, and a series that falls short
 * ends the run with a list of reasons. Otherwise the models give one vector of twelve ratios,
 * which the stock, rate and inflation sections turn into printed figures. The stock section also
 * rewrites results 1 to 3 in place as percentage changes, so it has to run before the vector is
 * stored in the state and before the allocation inputs are computed from it.
 */
#include "forecast/forecast_report.h"

#include <array>
#include <string_view>

#include "allocation/allocation_report.h"
#include "console/number_text.h"
#include "forecast/regression_models.h"
#include "model/app_state.h"
#include "output/report_writer.h"

namespace oxby {

namespace {

const std::string kBlank = " ";
constexpr std::string_view kPause = "Press Enter to continue.";

std::string trimmed(std::string_view title) {
  while (!title.empty() && title.back() == ' ') title.remove_suffix(1);
  return std::string(title);
}

std::string monthAndYear(const MonthCalendar& calendar, int n) {
  // The year's text brings its own leading blank, which parts it from the month name, and a
  // trailing one, which is trimmed so that a full stop can follow directly.
  return trimmed(std::string(calendar.monthNameOf(n)) + plainNumberText(calendar.yearOf(n)));
}

void pause(AppState& state) { state.console.inputNumber(kPause); }

// Turns the three stock results into percentage changes and prints the index lines.
void stockSection(ReportWriter& writer, ForecastVector& y, const ObservationTable& table, int n) {
  const double index = reportedNow(1, table, n);
  writer.line({std::string("      S&P 500 FORECASTS")});
  writer.formattedLine("The S_&P 500 index now is #####.##", {index});
  std::array<double, 3> predicted{};
  // The levels are taken while y still holds ratios, because the next loop overwrites them. With
  // the index at 400, a ratio of 1.05 gives a level of 420 and then becomes a change of about 5;
  // read as a ratio, that 5 would give 2000.
  for (int m = 1; m <= 3; ++m) predicted[static_cast<std::size_t>(m - 1)] = reportedForecast(m, y.y(m), table, n);
  for (int m = 1; m <= 3; ++m) y.y(m) = static_cast<float>(100.0 * static_cast<double>(y.y(m)) - 100.0);
  constexpr std::array<std::string_view, 3> kHorizon{"Predicted in 3 months:   ", "Predicted in 6 months:   ",
                                                     "Predicted in 1 year:     "};
  for (int m = 1; m <= 3; ++m) {
    const double change = static_cast<double>(y.y(m));
    std::string picture(kHorizon[static_cast<std::size_t>(m - 1)]);
    // The word carries the sign, so the picture gets a magnitude: -3 prints as 3 % Lower. No
    // change at all counts as Higher.
    if (change >= 0) {
      writer.formattedLine(picture + "#####.##     ## % Higher", {predicted[static_cast<std::size_t>(m - 1)], change});
    } else {
      writer.formattedLine(picture + "#####.##     ## % Lower", {predicted[static_cast<std::size_t>(m - 1)], -change});
    }
  }
  writer.line({kBlank});
}

// The current rate and the rate predicted by results first .. first + 2.
void rateSection(ReportWriter& writer, std::string_view title, std::string_view current, const ForecastVector& y,
                 int first, const ObservationTable& table, int n) {
  writer.line({std::string(title)});
  writer.formattedLine(std::string(current) + "    ##.## %", {reportedNow(first, table, n)});
  writer.formattedLine("Predicted rate in 3 months is ##.## %", {reportedForecast(first, y.y(first), table, n)});
  writer.formattedLine("Predicted rate in 6 months is ##.## %", {reportedForecast(first + 1, y.y(first + 1), table, n)});
  writer.formattedLine("Predicted rate in 1 year is   ##.## %", {reportedForecast(first + 2, y.y(first + 2), table, n)});
  writer.line({kBlank});
}

void inflationSection(ReportWriter& writer, const ForecastVector& y, const ObservationTable& table, int n) {
  writer.line({std::string("      INFLATION FORECASTS")});
  writer.formattedLine("Consumer price inflation rate now is        ###.## %", {reportedNow(10, table, n)});
  writer.formattedLine("Predicted CPI inflation rate in 3 months is ###.## %", {reportedForecast(10, y.y(10), table, n)});
  writer.formattedLine("Predicted CPI inflation rate in 6 months is ###.## %", {reportedForecast(11, y.y(11), table, n)});
  writer.formattedLine("Predicted CPI inflation rate in 1 year is   ###.## %", {reportedForecast(12, y.y(12), table, n)});
}

// A refused run: the reasons on a cleared screen, and a pause so they can be read
// before the menu comes back.
void refuse(AppState& state, const std::vector<std::string>& reasons) {
  Console& console = state.console;
  console.clearScreen();
  console.printLine("No forecast can be made:");
  for (const std::string& reason : reasons) console.printLine(reason);
  console.printLine(kBlank);
  console.inputNumber("Press Enter to return to menu.");
}

}  // namespace

double reportedForecast(int m, double ratio, const ObservationTable& table, int n) {
  if (m <= 3) {
    // The report keeps the change in single precision, as the forecast it stores.
    const double change = static_cast<double>(static_cast<float>(100.0 * ratio - 100.0));
    return table.at(kSP500, n) * ((change / 100.0) + 1.0);
  }
  if (m <= 6) return ratio * table.at(kTBond, n);
  if (m <= 9) return ratio * table.at(kTBill, n);
  // The predicted rates compare the predicted price level with the level twelve
  // months before the month it refers to.
  const double latest = table.at(kCPI, n - 2);
  // The latest prices are those of month n - 2, so three months ahead is n + 1 and twelve months
  // before that is n - 11. With a latest level of 150, a ratio of 1.01 and 147 at n - 11, the rate
  // is 151.5 / 147, about 3.06 percent.
  if (m == 10) return ((latest * ratio) / table.at(kCPI, n - 11)) * 100.0 - 100.0;
  if (m == 11) return ((latest * ratio) / table.at(kCPI, n - 8)) * 100.0 - 100.0;
  // One year ahead of n - 2, the month twelve months earlier is n - 2 itself, so the latest level
  // cancels out and the ratio alone gives the rate.
  return 100.0 * ratio - 100.0;
}

double reportedNow(int m, const ObservationTable& table, int n) {
  if (m <= 3) return table.at(kSP500, n);
  if (m <= 6) return table.at(kTBond, n);
  if (m <= 9) return table.at(kTBill, n);
  return (table.at(kCPI, n - 2) / table.at(kCPI, n - 14)) * 100.0 - 100.0;
}

std::vector<std::string> forecastObstacles(const ObservationTable& table, const MonthCalendar& calendar, int n) {
  std::vector<std::string> reasons;
  // Too short a history is reported alone; the other series are not looked at.
  if (!canEvaluateModels(n)) {
    reasons.push_back("the models need 62 months of data, and the S&P 500 file holds" + plainNumberText(n) +
                      (n == 1 ? "month." : "months."));
    return reasons;
  }
  for (SeriesId s = 2; s <= kSeriesCount; ++s) {
    // A series that lags two months needs only 98 values when n is 100. The reason names the last
    // month needed, which need not be the first one missing.
    const int latest = n - seriesInfo(s).lagMonths;
    if (table.count(s) < latest) {
      reasons.push_back(trimmed(seriesInfo(s).reportTitle) + " has no value for " + monthAndYear(calendar, latest) + ".");
    }
  }
  return reasons;
}

// The vector has mixed units here: results 1 to 3 are percentage changes, while 4 to 9 are still
// ratios to the current rate.
AllocationInputs computeAllocationInputs(const ForecastVector& y, const ObservationTable& table, int n) {
  auto Y = [&](int m) { return static_cast<double>(y.y(m)); };
  AllocationInputs in;
  // Each predicted change scaled to a year: the 3-month one times 4, the 6-month one
  // times 2; stocks also earn the current dividend yield.
  in.r(kStocks) = static_cast<float>(((4.0 * Y(1) + 2.0 * Y(2)) + Y(3)) / 3.0 + table.at(kSPDivM, n));
  in.s(kStocks) = static_cast<float>(9.3937);
  // A bond price moves in inverse proportion to the bond rate.
  const float b = static_cast<float>(((4.0 * (Y(4) - 1.0) + 2.0 * (Y(5) - 1.0)) + (Y(6) - 1.0)) / 3.0 + 1.0);
  // Yearly rate growth of 4 percent makes b 1.04; with a bond rate of 8 the return is 96.15 + 8 -
  // 100, about 4.15. A falling rate puts b below 1 and adds to the return.
  in.r(kBonds) = static_cast<float>(((1.0 / static_cast<double>(b)) * 100.0 + table.at(kTBond, n)) - 100.0);
  in.s(kBonds) = static_cast<float>(7.95939);
  // The mean of the current bill discount rate and the three predicted ones, as the
  // bond-equivalent yield of a 90-day bill bought at that discount.
  const float d = static_cast<float>(((((Y(7) + 1.0) + Y(8)) + Y(9)) * table.at(kTBill, n)) / 4.0);
  const double dd = static_cast<double>(d);
  // The discount is in percent, so 90 days times the rate becomes 0.9 * dd. A discount of 5.5
  // yields 2007.5 / 355.05, about 5.65.
  in.r(kBills) = static_cast<float>((dd * 365.0) / (360.0 - 0.9 * dd));
  // Unlike the fixed figures for stocks and bonds, this one moves with the current bill rate:
  // about 0.99 at 6 percent.
  in.s(kBills) = static_cast<float>(table.at(kTBill, n) * 0.1656179);
  return in;
}

void runForecast(AppState& state) {
  const ObservationTable& table = state.table;
  const int n = table.count(kSP500);
  const std::vector<std::string> obstacles = forecastObstacles(table, state.calendar, n);
  // This must come before the models and the report sections, which index the table back from n.
  if (!obstacles.empty()) {
    refuse(state, obstacles);
    return;
  }
  ReportWriter writer(state);
  const bool copyOn = state.output.copyOn;
  state.console.clearScreen();
  const std::string month(state.calendar.monthNameOf(n));
  const double year = state.calendar.yearOf(n);
  // The screen and the copy get separate titles because their indents differ by one blank.
  writer.screenLine({month, year, std::string("          ECONOMETRIC MODELS")});
  writer.copyLine({month, year, std::string("           ECONOMETRIC MODELS")});
  writer.line({kBlank});

  ForecastVector y = evaluateModels(table, n);
  stockSection(writer, y, table, n);
  // Stored after the stock section, so the state keeps percentage changes in results 1 to 3 and
  // ratios in the rest.
  state.forecast = y;
  rateSection(writer, "      TREASURY BOND RATE FORECASTS", "The current T bond rate is", y, 4, table, n);
  rateSection(writer, "      TREASURY BILL DISCOUNT RATE FORECASTS", "The current T bill rate is", y, 7, table, n);
  // The report stops for the reader only when no copy is being made; with the copy on it runs
  // through.
  if (!copyOn) {
    pause(state);
    writer.screenLine({kBlank});
  }
  inflationSection(writer, y, table, n);
  writer.screenLine({kBlank});
  for (int i = 0; i < 3; ++i) writer.copyLine({kBlank});
  if (!copyOn) pause(state);

  state.allocation = computeAllocationInputs(y, table, n);
  printAllocationReport(state, state.allocation);
  // The page ends only after the allocation report, which follows the forecasts without a page end
  // from here between them.
  writer.endPage();
}

}  // namespace oxby
