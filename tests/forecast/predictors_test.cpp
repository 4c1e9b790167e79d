#include "forecast/predictors.h"

#include <gtest/gtest.h>

#include "support/reference_data.h"

namespace oxby {
namespace {

using testing::fillReferenceData;
using testing::ReferenceData;

// The running sum is single precision and takes the most recent month first: with
// 2^24 as the latest value each later 1 is lost, whereas adding the 1s first
// would keep them. Consumer prices are averaged from their own latest month, N - 2.
TEST(MovingAverage, SumsInSinglePrecisionFromTheLatestMonthBack) {
  const int n = 80;
  ObservationTable table;
  fillReferenceData(table, ReferenceData::kConstant, n);
  for (SeriesId s : {kSP500, kCPI}) {
    const int r = table.count(s);
    table.setValue(s, r, 16777216.0);
    table.setValue(s, r - 1, 1.0);
    table.setValue(s, r - 2, 1.0);
  }
  table.setValue(kCPI, n, 5.0);  // not yet published: never averaged
  const ModelWindow w(table, n);
  const float expected = static_cast<float>(16777216.0 / 3.0);
  EXPECT_EQ(movingAverage(w, kSP500, 3), expected);
  EXPECT_EQ(movingAverage(w, kCPI, 3), expected);
  EXPECT_NE(expected, static_cast<float>(16777218.0 / 3.0));
}

// The earnings yield is the reciprocal of the P/E ratio times 100, in that order;
// 100 / 3 would differ in the last bit.
TEST(EarningsYield, ReciprocalFirstThenTimesHundred) {
  const int n = 70;
  ObservationTable table;
  fillReferenceData(table, ReferenceData::kConstant, n);
  table.setValue(kSPPEM, n, 3.0);
  const ModelWindow w(table, n);
  EXPECT_EQ(w.earningsYield(n), (1.0 / 3.0) * 100.0);
  EXPECT_NE(w.earningsYield(n), 100.0 / 3.0);
  EXPECT_EQ(spread(w, kEarningsYield, kTBond), (1.0 / 3.0) * 100.0 - 8.0);
}

// On the trend data set each kind has a value that can be worked out by hand
// (the sums of a few months are exact in single precision).
TEST(Predictors, TrendDataSetValues) {
  const int n = 100;
  ObservationTable table;
  fillReferenceData(table, ReferenceData::kTrend, n);
  const ModelWindow w(table, n);
  EXPECT_EQ(level(w, kSPDivM), 4.0);
  EXPECT_EQ(changeRatio(w, kSP500, 6), 300.0 / 288.0);
  EXPECT_EQ(changeRatio(w, kCPI, 6), 119.0 / 116.0);     // N - 2 over N - 8
  EXPECT_EQ(ratioToMovingAverage(w, kCPI, 3), 119.0 / 118.5);  // N - 2 to N - 4 averaged
  EXPECT_EQ(spreadChange(w, kTBond, kTBill, 6), ((2.0 - 7.8125) + 5.625));
  EXPECT_EQ(yieldCurveChange(w, 12), ((6.0 / 8.0) / 5.25) * 7.625);
  EXPECT_EQ(inflationChange(w, 3), 119.0 / 113.0 - 117.5 / 111.5);
  EXPECT_EQ(spreadVsWindowMean(w, kTBond, kTBill, 6), 2.0 - static_cast<double>(static_cast<float>(12.46875 / 6.0)));
}

}  // namespace
}  // namespace oxby
