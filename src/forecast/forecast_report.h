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

// Menu choice 2: the forecast report of the latest month, with the asset allocation.
void runForecast(AppState& state);

}  // namespace oxby
