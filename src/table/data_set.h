#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "model/series_catalogue.h"
#include "table/monthly_table.h"

namespace oxby {

// The data set of one range: six series from `first` to `last`, consumer prices and
// unemployment two months shorter (they are published two months late).
struct DataSet {
  int startYear = 0;
  std::array<std::vector<float>, kSeriesCount> series;
};

// Fewer months than this: the program cuts five years off at every start once
// the S&P 500 series reaches 360 months.
inline constexpr int kMaxImportMonths = 359;

// The value of series s in month m of the table as a data file stores it. Throws
// ToolError, naming the line and column, for a value that is missing, not a
// number, not above 0, too large for the data files or written there as 0.00.
float storedTableValue(const MonthlyTable& table, SeriesId s, MonthKey m);

// Throws ToolError for a first month that is not a January, a range outside the
// table, longer than kMaxImportMonths or too short to give every series a month, and
// for a needed value that is missing, not a number, not above 0 or too large for
// the data files.
DataSet buildDataSet(const MonthlyTable& table, MonthKey first, MonthKey last);

// The nine files of a data set, by file name, with exactly the bytes the program
// writes: "######.##" lines and the start year in the plain number format, CR LF.
std::vector<std::pair<std::string, std::string>> dataSetFiles(const DataSet& data);

}  // namespace oxby
