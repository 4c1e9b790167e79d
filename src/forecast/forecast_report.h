#pragma once

#include <string>
#include <vector>

#include "model/allocation_inputs.h"
#include "model/forecast_vector.h"
#include "model/month_calendar.h"
#include "model/observation_table.h"

namespace oxby {

struct AppState;

// Why a forecast cannot be made at evaluation month n (the count of the S&P 500
// series): one screen line per reason, none when it can. The models need 61 earlier
// months, and every series must reach its latest month, n (n - 2 for consumer
// prices and unemployment).
std::vector<std::string> forecastObstacles(const ObservationTable& table, const MonthCalendar& calendar, int n);

// Expected returns and standard deviations of stocks, bonds and bills, percent per
// year, from the forecasts (Y(1) to Y(3) already percentage changes) and the current
// dividend yield, bond rate and bill rate of month n.
AllocationInputs computeAllocationInputs(const ForecastVector& y, const ObservationTable& table, int n);

// The figure the forecast report shows for result m (1 to 12) of the models at month n
// when that result is `ratio`: the predicted S&P 500 index level, the predicted bond or
// bill rate (percent), or the consumer price inflation rate over the twelve months to
// the month the forecast is for (percent).
double reportedForecast(int m, double ratio, const ObservationTable& table, int n);
// The figure the report shows as today's for the target of result m: the index level,
// the rate, or the inflation rate over the twelve months to the latest prices.
double reportedNow(int m, const ObservationTable& table, int n);

// Menu choice 2: the forecast report of the latest month, with the asset allocation.
void runForecast(AppState& state);

}  // namespace oxby
