#pragma once

#include "console/channel_table.h"
#include "console/console.h"
#include "model/allocation_inputs.h"
#include "model/forecast_vector.h"
#include "model/month_calendar.h"
#include "model/observation_table.h"

namespace oxby {

// Whether report lines are copied to the report channel (channel 2). Whenever
// copyOn is true, channel 2 is open for output.
struct OutputDestination {
  bool copyOn = false;
};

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
