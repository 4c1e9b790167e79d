/*
 * Holds the fixed names and lags of the series and hands out an entry by its series number.
 */
#include "model/series_catalogue.h"

#include <array>
#include <stdexcept>

namespace oxby {

namespace {

// Rows are picked by position, so their order must match the SeriesId constants: kCPI = 5 reads
// row 4, "CPI".
constexpr std::array<SeriesInfo, kSeriesCount> kSeriesCatalogue{{
    {"SP500", "S&P 500 CLOSE             ", "S&P 500 Close", 0},
    {"PRIME", "PRIME RATE                ", "Prime Rate", 0},
    {"TBILL", "90 DAY TREASURY BILL RATE ", "90 Day Treasury Bill Rate", 0},
    {"TBOND", "30 YEAR TREASURY BOND RATE", "30 Year Treasury Bond Rate", 0},
    {"CPI", "CONSUMER PRICE INDEX      ", "Consumer Price Index", 2},
    {"UNEMP", "PERCENT UNEMPLOYMENT      ", "Percent Unemployment", 2},
    {"SPDIVM", "S&P 500 DIVIDEND %        ", "S&P 500 Dividend %", 0},
    {"SPPEM", "S&P 500 P/E RATIO         ", "S&P 500 P/E Ratio", 0},
}};

}  // namespace

// The reference points into static storage and stays valid for the whole run.
const SeriesInfo& seriesInfo(SeriesId s) {
  if (s < 1 || s > kSeriesCount) throw std::out_of_range("series number out of range");
  return kSeriesCatalogue[static_cast<std::size_t>(s - 1)];
}

}  // namespace oxby
