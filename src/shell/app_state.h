#pragma once

#include "allocation/allocation_inputs.h"
#include "console/channel_table.h"
#include "console/console.h"
#include "forecast/forecast_vector.h"
#include "output/output_destination.h"
#include "shell/month_calendar.h"
#include "shell/observation_table.h"

namespace oxby {

// Everything the dialogues share, owned by the shell for the whole run and passed by
// reference to every action. A test builds its own.
struct AppState {
  AppState(Console& c, ChannelTable& ch) : console(c), channels(ch) {}

  Console& console;
  ChannelTable& channels;
  ObservationTable table;
  MonthCalendar calendar;
  OutputDestination output;
  ForecastVector forecast;      // the latest forecast run's results
  AllocationInputs allocation;  // the latest forecast run's allocation inputs
};

}  // namespace oxby
