/*
 * Runs the start-up check and the five-year roll-over on tables filled in memory, with the user's
 * answers scripted as keys. Each test sets counts and a start year through fill, calls
 * checkAlignment or rollOverWindow, and compares the screen, the table or the files written. A
 * series' effective end is its count plus its lag; equal ends let checkAlignment go on to the
 * roll-over, unequal ends bring up the list and a choice. Choice 2 leaves through ProgramExit, so
 * those tests expect a throw, while consistent or repaired data returns normally.
 */
#include "store/alignment_check.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "console/run_time_error.h"
#include "model/series_catalogue.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;
using testing::TestSession;

// A value that is exact in single precision and two decimals, and different for
// every series and month, so a shifted or mixed-up observation shows.
double sampleValue(SeriesId s, int i) { return 1000.0 * s + 0.25 * i; }

// The counts run in series order, entry 0 for series 1, while months are numbered from 1. The
// default start year makes index 1 January 1963.
void fill(TestSession& t, const std::array<int, kSeriesCount>& counts, int startYear = 1963) {
  t.state.calendar.startYear = static_cast<std::int16_t>(startYear);
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const int n = counts[static_cast<std::size_t>(s - 1)];
    for (int i = 1; i <= n; ++i) t.state.table.setValue(s, i, sampleValue(s, i));
    t.state.table.setCount(s, n);
  }
}

// The fifth and sixth entries are the lagging series, consumer prices and unemployment. For n =
// 300 they get 298, and 298 plus the lag of 2 gives the same effective end as the others.
std::array<int, kSeriesCount> consistentCounts(int n) { return {n, n, n, n, n - 2, n - 2, n, n}; }

// The form feed opens each drawing of the list, so the tests below can tell a redraw from a prompt
// that is merely asked again.
const std::string kHeading =
    "\f\n"
    "All data files must end on the right month.   You must fix the\n"
    "problem before proceeding.  Consumer prices and Unemployment\n"
    "should lag the others by two months.  Here is a list of files:\n"
    " \n";
const std::string kChoices =
    " \n"
    "1) EDIT A FILE\n"
    "2) EXIT THE PROGRAM\n";

// No keys are scripted, because consistent data must not ask anything; a prompt would also break
// the empty-screen check.
TEST(AlignmentCheck, ConsistentDataShowsNothingAndContinues) {
  TempDir dir;
  TestSession t;
  fill(t, consistentCounts(300));
  checkAlignment(t.state);
  EXPECT_EQ(t.screen(), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // below 360: nothing rewritten
}

// Equal counts are themselves a misalignment: six series end at 300, the two lagging ones at 300 +
// 2 = 302. With two distinct ends the lower is too short and the higher too long. The month shown
// leaves the lag out, so all eight lines say Dec 1987.
TEST(AlignmentCheck, ListsEverySeriesWithItsOwnLastMonthAndExits) {
  TestSession t("2\r");
  fill(t, {300, 300, 300, 300, 300, 300, 300, 300});
  EXPECT_THROW(checkAlignment(t.state), ProgramExit);
  // Index 300 from 1963 is Dec 1987 for every series, lagging or not.
  const std::string expected = kHeading +
                               "S&P 500 CLOSE              ENDS Dec 1987  (too short)\n"
                               "PRIME RATE                 ENDS Dec 1987  (too short)\n"
                               "90 DAY TREASURY BILL RATE  ENDS Dec 1987  (too short)\n"
                               "30 YEAR TREASURY BOND RATE ENDS Dec 1987  (too short)\n"
                               "CONSUMER PRICE INDEX       ENDS Dec 1987  (too long)\n"
                               "PERCENT UNEMPLOYMENT       ENDS Dec 1987  (too long)\n"
                               "S&P 500 DIVIDEND %         ENDS Dec 1987  (too short)\n"
                               "S&P 500 P/E RATIO          ENDS Dec 1987  (too short)\n" +
                               kChoices + "PLEASE CHOOSE (1 OR 2) 2\n";
  EXPECT_EQ(t.screen(), expected);
}

// The label part of each listed line, in series order.
std::array<std::string, kSeriesCount> labels(const std::string& screen) {
  // A series missing from the screen keeps its empty string, which matches no expected label, so a
  // lost line fails the comparison.
  std::array<std::string, kSeriesCount> out;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const std::size_t at = screen.find(std::string(seriesInfo(s).reportTitle) + " ENDS ");
    if (at == std::string::npos) continue;
    const std::size_t open = screen.find("  (", at);
    // Two blanks stand before the parenthesis; starting at open + 1 drops one of them, which is
    // why the expected labels begin with a single blank. The line end is left out.
    out[static_cast<std::size_t>(s - 1)] = screen.substr(open + 1, screen.find('\n', open) - open - 1);
  }
  return out;
}

// The lowest effective end is too short, the highest too long, and what lies between is medium. In
// the third case the counts become 300, 299, 301, 300, 299, 300, 300, 301 once the lags are added,
// so 299 is short, 301 long and 300 medium.
TEST(AlignmentCheck, LabelsFollowTheEffectiveEnds) {
  const std::string L = " (too long)", S = " (too short)", M = " (medium)";
  struct Case {
    std::array<int, kSeriesCount> counts;
    std::array<std::string, kSeriesCount> labels;
  };
  const Case cases[] = {
      // One series a month ahead of the others.
      {{300, 300, 301, 300, 298, 298, 300, 300}, {S, S, L, S, S, S, S, S}},
      // A lagging series a month ahead counts with its lag.
      {{300, 300, 300, 300, 298, 299, 300, 300}, {S, S, S, S, S, L, S, S}},
      // Three distinct ends: the ones in between are medium.
      {{300, 299, 301, 300, 297, 298, 300, 301}, {M, S, L, M, S, M, M, L}},
  };
  for (const Case& c : cases) {
    TestSession t("2\r");
    fill(t, c.counts);
    EXPECT_THROW(checkAlignment(t.state), ProgramExit);
    EXPECT_EQ(labels(t.screen()), c.labels) << t.screen();
  }
}

// Every series is checked: each one alone a month short or a month long stops the
// start-up, and the list marks it apart from the seven others.
TEST(AlignmentCheck, EachSeriesAloneOneMonthOffIsCaught) {
  const std::string L = " (too long)", S = " (too short)";
  for (SeriesId odd = 1; odd <= kSeriesCount; ++odd) {
    for (int delta : {-1, +1}) {
      SCOPED_TRACE(std::string(seriesInfo(odd).fileName) + (delta < 0 ? " one month short" : " one month long"));
      std::array<int, kSeriesCount> counts = consistentCounts(300);
      counts[static_cast<std::size_t>(odd - 1)] += delta;
      std::array<std::string, kSeriesCount> expected;
      // Labels are relative to the extremes, not to a majority. One series at 299 makes the seven
      // at 300 too long; one at 301 makes them too short.
      expected.fill(delta < 0 ? L : S);
      expected[static_cast<std::size_t>(odd - 1)] = delta < 0 ? S : L;
      TestSession t("2\r");
      fill(t, counts);
      EXPECT_THROW(checkAlignment(t.state), ProgramExit);
      EXPECT_EQ(labels(t.screen()), expected) << t.screen();
    }
  }
}

// From 2001, index 301 is 25 full years and one month, Jan 2026. Consumer prices with 299 months
// show Nov 2025 and are still too long, because the label uses 299 + 2 = 301 and the month uses
// 299.
TEST(AlignmentCheck, MonthShownIsTheSeriesOwnLastObservation) {
  TestSession t("2\r");
  fill(t, {301, 301, 301, 301, 299, 299, 301, 300}, 2001);
  EXPECT_THROW(checkAlignment(t.state), ProgramExit);
  EXPECT_NE(t.screen().find("S&P 500 CLOSE              ENDS Jan 2026  (too long)\n"), std::string::npos);
  EXPECT_NE(t.screen().find("CONSUMER PRICE INDEX       ENDS Nov 2025  (too long)\n"), std::string::npos);
  EXPECT_NE(t.screen().find("S&P 500 P/E RATIO          ENDS Dec 2025  (too short)\n"), std::string::npos);
}

TEST(AlignmentCheck, OtherAnswersRepeatThePromptWithoutRedraw) {
  // Enter alone, a number out of range, one that rounds to 3, one too large for a
  // whole number, text: each asks again on the next line.
  TestSession t("\r0\r2.6\r1e9\rx\r2\r");
  fill(t, {300, 300, 300, 300, 300, 300, 300, 300});
  EXPECT_THROW(checkAlignment(t.state), ProgramExit);
  const std::string prompts =
      "PLEASE CHOOSE (1 OR 2) \n"
      "PLEASE CHOOSE (1 OR 2) 0\n"
      "PLEASE CHOOSE (1 OR 2) 2.6\n"
      "PLEASE CHOOSE (1 OR 2) 1e9\n"
      "PLEASE CHOOSE (1 OR 2) x\n"
      "PLEASE CHOOSE (1 OR 2) 2\n";
  const std::string& screen = t.screen();
  ASSERT_GE(screen.size(), prompts.size());
  // Comparing the tail of the screen shows that the six prompts follow each other with no text
  // between them.
  EXPECT_EQ(screen.substr(screen.size() - prompts.size()), prompts);
  // The search starts at 1 to step over the form feed that opens the list; a further one would be
  // a redraw.
  EXPECT_EQ(screen.find('\f', 1), std::string::npos);
}

// The keys open the editor with 1, leave it with 0 and answer the second list with 2.
TEST(AlignmentCheck, LeavingTheEditorAtOnceRedrawsTheSameList) {
  TestSession t("1\r0\r2\r");
  fill(t, {300, 300, 300, 300, 300, 300, 300, 301});
  EXPECT_THROW(checkAlignment(t.state), ProgramExit);
  EXPECT_TRUE(t.terminal.allKeysUsed());
  const std::string& screen = t.screen();
  const std::size_t first = screen.find(kHeading);
  ASSERT_NE(first, std::string::npos);
  const std::string list = screen.substr(first, screen.find("PLEASE CHOOSE", first) - first);
  // The search begins past the first list and asks for identical text, so months and labels must
  // be unchanged after a visit to the editor that edits nothing.
  const std::size_t second = screen.find(list, first + list.size());
  ASSERT_NE(second, std::string::npos) << screen;
  const std::string rest = screen.substr(second + list.size());
  EXPECT_EQ(rest, "PLEASE CHOOSE (1 OR 2) 2\n");
  // In between, the editor's own screen, left with 0 at its first prompt.
  EXPECT_NE(screen.find("1 TO 8? 0\n", first), std::string::npos);
}

// The keys open the editor, pick series 8, give month 300 the value 25.5 and leave with 0. No 2
// follows, since checkAlignment must then find all effective ends at 300 and return.
TEST(AlignmentCheck, RepairThroughTheEditorLetsTheStartGoOn) {
  TempDir dir;
  // The P/E ratio is a month short; the user appends it in the editor.
  TestSession t("1\r8\r300\r25.5\r0\r");
  fill(t, {300, 300, 300, 300, 298, 298, 300, 299});
  checkAlignment(t.state);
  EXPECT_TRUE(t.terminal.allKeysUsed());
  EXPECT_EQ(t.state.table.count(kSPPEM), 300);
  EXPECT_EQ(t.state.table.value(kSPPEM, 300), 25.5f);
  const std::string& screen = t.screen();
  // A second heading would mean that the check still failed after the repair.
  EXPECT_EQ(screen.find(kHeading, screen.find(kHeading) + 1), std::string::npos) << screen;
  // Each stored month takes 11 bytes: nine characters of value, then CR LF.
  EXPECT_EQ(dir.read("SPPEM").size(), 300u * 11);
}

// Here the roll-over is reached through checkAlignment itself: 360 months become 300 and the start
// year moves from 1963 to 1968, with nothing shown.
TEST(AlignmentCheck, RollsOverOnceConsistent) {
  TempDir dir;
  TestSession t;
  fill(t, consistentCounts(360));
  checkAlignment(t.state);
  EXPECT_EQ(t.screen(), "");
  EXPECT_EQ(t.state.table.count(kSP500), 300);
  EXPECT_EQ(t.state.calendar.startYear, 1968);
}

// The bytes the program writes for a series: "######.##" lines with CR LF.
std::string seriesFile(SeriesId s, int from, int to) {
  // Builds the expected bytes independently of the program's own number formatting. The sample
  // values go in quarter steps, so two decimals never round: series 1 at month 61 is 1015.25,
  // padded to nine characters.
  std::string out;
  for (int i = from; i <= to; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%9.2f\r\n", sampleValue(s, i));
    out += line;
  }
  return out;
}

// 359 is the highest count that must not roll over. The lagging series stand at 357, and table,
// start year, folder and screen must all stay as they were.
TEST(WindowRollOver, BelowThresholdChangesNothing) {
  TempDir dir;
  TestSession t;
  fill(t, consistentCounts(359));
  rollOverWindow(t.state);
  EXPECT_EQ(t.state.table.count(kSP500), 359);
  EXPECT_EQ(t.state.table.count(kCPI), 357);
  EXPECT_EQ(t.state.calendar.startYear, 1963);
  EXPECT_EQ(t.state.table.value(kSP500, 1), sampleValue(kSP500, 1));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(t.screen(), "");
}

TEST(WindowRollOver, DropsFiveYearsKeepingEveryMonthsDate) {
  struct Case {
    int count;  // of series 1
    int kept;
  };
  // The case of 400 shows that a fixed 60 months are dropped, giving 340, rather than the table
  // being cut down to 300.
  for (const Case c : {Case{360, 300}, Case{400, 340}}) {
    TempDir dir;
    TestSession t;
    fill(t, consistentCounts(c.count), 1963);
    // Index 61 is the first month kept, January 1968. Its name and year are taken before the
    // roll-over, because the new start year changes what each index means.
    const int oldIndex = 61;
    const std::string oldMonth(t.state.calendar.monthNameOf(oldIndex));
    const int oldYear = t.state.calendar.yearOf(oldIndex);

    rollOverWindow(t.state);

    EXPECT_EQ(t.screen(), "");
    EXPECT_EQ(t.state.calendar.startYear, 1968);
    EXPECT_EQ(t.state.calendar.monthNameOf(1), oldMonth);
    EXPECT_EQ(t.state.calendar.yearOf(1), oldYear);
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      // The kept figure is that of a series without lag; a lagging one has two months fewer, such
      // as 298 for 300, and so stays aligned.
      const int kept = c.kept - seriesInfo(s).lagMonths;
      EXPECT_EQ(t.state.table.count(s), kept) << s;
      EXPECT_EQ(t.state.table.value(s, 1), sampleValue(s, 61)) << s;
      EXPECT_EQ(t.state.table.value(s, kept), sampleValue(s, kept + 60)) << s;
      EXPECT_EQ(dir.read(std::string(seriesInfo(s).fileName)), seriesFile(s, 61, kept + 60)) << s;
    }
    // The start year has to be stored along with the shortened series, or the next start would
    // date every month five years too early.
    EXPECT_EQ(dir.read("ISTYR"), " 1968 \r\n");
  }
}

}  // namespace
}  // namespace oxby
