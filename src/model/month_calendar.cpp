/*
 * Converts between observation indices and calendar months and years by arithmetic alone.
 */
#include "model/month_calendar.h"

namespace oxby {

std::string_view MonthCalendar::monthNameOf(int n) const {
  int r = n % 12;
  if (r < 0) r += 12;
  return kMonthNames[static_cast<std::size_t>(r)];
}

int MonthCalendar::yearOf(int n) const {
  int m = n - 1;
  int q = m / 12;
  // For n = 0, m is -1 and truncates to q = 0, so q drops to -1: the year before startYear.
  if (m % 12 != 0 && m < 0) --q;  // floor division
  return startYear + q;
}

int MonthCalendar::indexOf(int year, int month) const { return (year - startYear) * 12 + month; }

}  // namespace oxby
