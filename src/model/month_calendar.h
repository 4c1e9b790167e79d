#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace oxby {

// Index 0 and index 12 both hold "Dec": index 0 is the month before January.
inline constexpr std::array<std::string_view, 13> kMonthNames{
    "Dec", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Observation index 1 is January of startYear; index 13 is January a year later.
struct MonthCalendar {
  std::int16_t startYear = 0;

  // Month name of index n; negative indices (rows before the data set in a
  // listing) continue the calendar backwards.
  std::string_view monthNameOf(int n) const;
  // startYear + floor((n - 1) / 12).
  int yearOf(int n) const;
  // (year - startYear) * 12 + month, month 1 for January.
  int indexOf(int year, int month) const;
};

}  // namespace oxby
