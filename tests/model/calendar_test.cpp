/*
 * Pins the edges of the model's month numbering, series catalogue and value table. The calendar
 * cases turn an index into a month and year, then go the other way. The table cases check which
 * slots and counts are refused, what unset slots return and how doubles are narrowed to float.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/month_calendar.h"
#include "model/observation_table.h"
#include "model/series_catalogue.h"

namespace oxby {
namespace {

TEST(MonthCalendar, IndexToMonthAndYear) {
  MonthCalendar calendar{1963};
  struct Case {
    int index;
    std::string_view month;
    int year;
  };
  // Index 1 is January of the base year, so 324 = 27 * 12 is December of the 27th year, 1989.
  // Below 1 the year must round down: truncating (-1 - 1) / 12 to 0 would put index -1 in 1963,
  // not 1962.
  const Case cases[] = {{0, "Dec", 1962}, {1, "Jan", 1963}, {11, "Nov", 1963}, {12, "Dec", 1963},
                        {13, "Jan", 1964}, {324, "Dec", 1989}, {359, "Nov", 1992}, {-1, "Nov", 1962},
                        {-11, "Jan", 1962}, {-12, "Dec", 1961}};
  for (const Case& c : cases) {
    EXPECT_EQ(calendar.monthNameOf(c.index), c.month) << c.index;
    EXPECT_EQ(calendar.yearOf(c.index), c.year) << c.index;
  }
  EXPECT_EQ(calendar.indexOf(1963, 1), 1);
  EXPECT_EQ(calendar.indexOf(1964, 12), 24);
}

TEST(SeriesCatalogue, ReportTitlesAreTwentySixCharacters) {
  for (SeriesId s = 1; s <= kSeriesCount; ++s) EXPECT_EQ(seriesInfo(s).reportTitle.size(), 26u) << s;
  EXPECT_EQ(seriesInfo(kTBond).reportTitle, "30 YEAR TREASURY BOND RATE");
  EXPECT_EQ(seriesInfo(kCPI).lagMonths, 2);
  EXPECT_EQ(seriesInfo(kUnemp).lagMonths, 2);
  EXPECT_EQ(seriesInfo(kSP500).lagMonths, 0);
}

TEST(ObservationTable, SlotZeroAndLimits) {
  ObservationTable table;
  EXPECT_EQ(table.lastValue(kCPI), 0.0f);
  EXPECT_FALSE(table.setValue(kCPI, 0, 5));
  EXPECT_FALSE(table.setValue(kCPI, 401, 5));
  EXPECT_FALSE(table.setCount(kCPI, 401));
  EXPECT_FALSE(table.setCount(kCPI, -1));
  // The last slot can be filled before the count reaches it; lastValue then reads the slot the
  // count names.
  EXPECT_TRUE(table.setValue(kCPI, 400, 0.1));
  EXPECT_TRUE(table.setCount(kCPI, 400));
  EXPECT_EQ(table.lastValue(kCPI), 0.1f);
  EXPECT_EQ(table.value(kCPI, 0), 0.0f);
  EXPECT_EQ(table.value(kCPI, -3), 0.0f);

  // A whole series at once: slots 1 onwards, each rounded to single precision.
  EXPECT_TRUE(table.setValues(kPrime, {4.35, 1.0 / 3, -0.0}));
  EXPECT_EQ(table.value(kPrime, 0), 0.0f);
  EXPECT_EQ(table.value(kPrime, 1), 4.35f);
  EXPECT_EQ(table.value(kPrime, 2), static_cast<float>(1.0 / 3));
  // -0.0 compares equal to 0.0, so only the sign bit shows that the sign was kept.
  EXPECT_TRUE(std::signbit(table.value(kPrime, 3)));
  EXPECT_FALSE(table.setValues(kSP500, std::vector<double>(401, 7.0)));
  // One value too many refuses the whole list, so not even slot 1 is written.
  EXPECT_EQ(table.value(kSP500, 1), 0.0f);
  EXPECT_TRUE(table.setValues(kSP500, std::vector<double>(400, 7.0)));
  EXPECT_EQ(table.value(kSP500, 400), 7.0f);
}

}  // namespace
}  // namespace oxby
