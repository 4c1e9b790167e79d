#pragma once

#include <string_view>

namespace oxby {

// The eight monthly series, in catalogue order. Every loop over the series runs
// from 1 to 8 in this order.
using SeriesId = int;
inline constexpr int kSeriesCount = 8;
inline constexpr SeriesId kSP500 = 1;   // S&P 500 close
inline constexpr SeriesId kPrime = 2;   // prime rate, %
inline constexpr SeriesId kTBill = 3;   // 90-day bill discount rate, %
inline constexpr SeriesId kTBond = 4;   // 30-year bond rate, %
inline constexpr SeriesId kCPI = 5;     // consumer price index
inline constexpr SeriesId kUnemp = 6;   // unemployment, %
inline constexpr SeriesId kSPDivM = 7;  // S&P 500 dividend yield, %
inline constexpr SeriesId kSPPEM = 8;   // S&P 500 price/earnings ratio

struct SeriesInfo {
  std::string_view fileName;     // the series file in the current folder
  std::string_view reportTitle;  // exactly 26 characters, for column layouts
  std::string_view promptTitle;  // mixed case, for the data-entry request line
  int lagMonths;                 // consumer prices and unemployment come out two months late
};

// The catalogue entry of series 1 to 8.
const SeriesInfo& seriesInfo(SeriesId s);

// The name of the start-year file.
inline constexpr std::string_view kStartYearFileName = "ISTYR";

}  // namespace oxby
