/*
 * Checks number output and input against each other and against the standard library. Tables pin
 * down chosen edge cases, and seeded random loops compare many more values with std::to_chars and
 * std::from_chars, so a failure repeats on the next run. Printed text is reduced to a Figure
 * before it is compared, which separates the question of the right digits from that of the right
 * layout. The reading tests check both the value and how many characters were used, since a number
 * may be followed by other text.
 */
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace oxby {
namespace {

TEST(PlainNumberText, ExamplesPrintExactly) {
  struct Case {
    double v;
    const char* text;
  };
  // A blank or a minus sign comes first and a blank last, and no zero stands before the point. A
  // figure whose first digit lies beyond the first decimal place takes the exponent form: 0.1
  // prints as .1 but 0.05 as 5E-002. The values cast from float show the binary value the float
  // really holds, not the decimal it was written as.
  const std::vector<Case> cases = {
      {1989, " 1989 "},
      {1000, " 1000 "},
      {-1, "-1 "},
      {0, " 0 "},
      {-0.0, " 0 "},
      {0.5, " .5 "},
      {-0.5, "-.5 "},
      {123.25, " 123.25 "},
      {0.05, " 5E-002 "},
      {0.01, " 1E-002 "},
      {0.099, " 9.9E-002 "},
      {0.15625, " .15625 "},
      {1.5e20, " 1.5E+020 "},
      {1e16, " 1E+016 "},
      {1e300, " 1E+300 "},
      {-2.5e-7, "-2.5E-007 "},
      // The largest double below 10^16 (sixteen 9s cannot be held; they round to 10^16).
      {9999999999999998.0, " 9999999999999998 "},
      {9999999999999999.0, " 1E+016 "},
      {123456789012345.6, " 123456789012345.6 "},
      {0.1, " .1 "},
      {1.0 / 3.0, " .3333333333333333 "},
      {static_cast<double>(-5.3f), "-5.300000190734863 "},
      {static_cast<double>(1.005f), " 1.004999995231628 "},
      {static_cast<double>(285.4f), " 285.3999938964844 "},
      {std::numeric_limits<double>::denorm_min(), " 4.940656458412465E-324 "},
      {std::numeric_limits<double>::max(), " 1.797693134862316E+308 "},
  };
  for (const Case& c : cases) EXPECT_EQ(plainNumberText(c.v), c.text) << c.v;
}

TEST(PlainNumberText, ValuesThatAreNotNumbersPrintAsWords) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(plainNumberText(inf), " INF ");
  EXPECT_EQ(plainNumberText(-inf), "-INF ");
  EXPECT_EQ(plainNumberText(std::numeric_limits<double>::quiet_NaN()), " NAN ");
}

// Values that lie exactly halfway between two sixteen-digit figures go to the even one.
TEST(PlainNumberText, SixteenDigitHalvesGoToTheEvenDigit) {
  struct Case {
    double v;
    const char* text;
  };
  // Each value here is held exactly in binary, so it is a true tie: 562949953421312.25 has
  // seventeen digits, and dropping the last 5 leaves the even 2, while .75 goes up to the even 8.
  const std::vector<Case> cases = {
      {1234567890123456.5, " 1234567890123456 "},
      {1234567890123457.5, " 1234567890123458 "},
      {562949953421312.25, " 562949953421312.2 "},
      {562949953421312.75, " 562949953421312.8 "},
      {-562949953421312.25, "-562949953421312.2 "},
  };
  for (const Case& c : cases) EXPECT_EQ(plainNumberText(c.v), c.text) << c.text;
}

// Significant digits and the decimal exponent of a printed number, independent of its layout.
struct Figure {
  std::string digits;
  // The power of ten of the first digit: 123.25 gives 2 and .05 gives -2.
  int exponent = 0;
  bool operator==(const Figure&) const = default;
};

// Collects the digits and notes how many came before the point, then strips zeros at both ends so
// that different layouts of one number compare equal. " 5E-002 " and "5.000000000000000e-02" both
// give digits 5 and exponent -2. Signs and blanks are passed over, so a caller has to check the
// sign itself.
Figure figureOf(std::string_view text) {
  Figure f;
  int pointAt = -1;
  int exponent = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      f.digits += c;
    } else if (c == '.') {
      pointAt = static_cast<int>(f.digits.size());
    } else if (c == 'E' || c == 'e') {
      const char* p = text.data() + i + 1;
      // std::from_chars does not accept a leading plus sign.
      if (*p == '+') ++p;
      std::from_chars(p, text.data() + text.size(), exponent);
      break;
    }
  }
  if (pointAt < 0) pointAt = static_cast<int>(f.digits.size());
  // Each leading zero dropped moves the point one place left: 0.05 has digits 005 with the point
  // at 1, which becomes 5 with the point at -1. For zero, lead is npos: all digits go and the cast
  // yields -1, so every spelling of 0 with one digit before the point gets the same exponent, 1.
  const std::size_t lead = f.digits.find_first_not_of('0');
  f.digits.erase(0, lead);
  pointAt -= static_cast<int>(lead);
  while (!f.digits.empty() && f.digits.back() == '0') f.digits.pop_back();
  f.exponent = pointAt - 1 + exponent;
  return f;
}

// Precision 15 counts the digits after the point, which makes sixteen with the one before it. The
// sign is removed because a Figure has none.
Figure sixteenDigitsOf(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 15);
  return figureOf(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

TEST(PlainNumberText, EveryFloatReadsBackFromItsSixteenDigits) {
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int n = 0; n < 300000; ++n) {
    // Random bit patterns spread over all exponents, subnormal values included; infinities and
    // NaNs turn up too and are skipped.
    const float f = std::bit_cast<float>(bits(rng));
    if (!std::isfinite(f)) continue;
    const std::string text = plainNumberText(f);
    ASSERT_EQ(text.back(), ' ');
    ASSERT_EQ(text.front(), f < 0 ? '-' : ' ') << text;
    ASSERT_EQ(figureOf(text), sixteenDigitsOf(f)) << text;
    // Reading starts after the sign position, so the value comes back without its sign and two
    // characters, the first and the closing blank, are not counted as used. Nine digits are enough
    // to identify any float, so the sixteen shown must give back the same one.
    const NumberPrefix read = parseNumberPrefix(text, 1);
    ASSERT_EQ(read.used, text.size() - 2) << text;
    ASSERT_EQ(static_cast<float>(text.front() == '-' ? -read.value : read.value), f) << text;
  }
}

TEST(PlainNumberText, RandomDoublesShowTheirSixteenDigits) {
  std::mt19937_64 rng(77);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int n = 0; n < 100000; ++n) {
    const double v = std::bit_cast<double>(bits(rng));
    if (!std::isfinite(v)) continue;
    const std::string text = plainNumberText(v);
    ASSERT_EQ(figureOf(text), sixteenDigitsOf(v)) << text;
    const bool exponentForm = text.find('E') != std::string::npos;
    // The exponent is taken after rounding to sixteen digits, so a value that rounds up to the
    // next power of ten is judged by the figure shown. Exponents -1 to 15 print plainly.
    const int x = sixteenDigitsOf(v).exponent;
    ASSERT_EQ(exponentForm, x < -1 || x > 15) << text;
  }
  // Whole numbers below 10^16 show every digit.
  std::uniform_int_distribution<std::int64_t> whole(-9999999999999998, 9999999999999998);
  for (int n = 0; n < 20000; ++n) {
    // Above 2^53 doubles are two apart, so the cast may change the number drawn. The expected text
    // is therefore made from w and not from the drawn integer.
    const auto w = static_cast<double>(whole(rng));
    ASSERT_EQ(plainNumberText(w), (w < 0 ? "" : " ") + std::to_string(static_cast<std::int64_t>(w)) + " ");
  }
}

TEST(ParseNumberPrefix, TypedNumbers) {
  struct Case {
    const char* text;
    double value;
    std::size_t used;
  };
  // A number that breaks a limit gives 0 but still uses its characters, whereas text that is no
  // number uses none: "1E307" uses 5, "abc" 0. An exponent letter belongs to the number even
  // without digits after it, so "12east" uses 3 and gives 0. Numbers after & are sixteen-bit
  // patterns read as signed, hence &HFFFF is -1; their leading zeros do not count towards the
  // size.
  const std::vector<Case> cases = {
      {"12abc", 12, 2},
      {"abc", 0, 0},
      {"", 0, 0},
      {"1,5", 1, 1},
      {"1 000", 1, 1},
      {"-.5", -0.5, 3},
      {"+7", 7, 2},
      {"5.", 5, 2},
      {"-", 0, 0},
      {".", 0, 0},
      {"1e2", 100, 3},
      {"1D2", 100, 3},
      {"1d+2", 100, 4},
      {"2.5E-1x", 0.25, 6},
      {"0.1", 0.1, 3},
      {"-0", 0, 2},
      {"5E", 0, 2},
      {"5E+", 0, 3},
      {"12east", 0, 3},
      // Eighteen digits are the most a number may have; leading zeros count.
      {"123456789012345678", 123456789012345678.0, 18},
      {"1234567890123456789", 0, 19},
      {"0000000000000000001", 0, 19},
      {"12345678901234567.8", 12345678901234567.8, 19},
      {"1E306", 1e306, 5},
      {"1E307", 0, 5},
      {"1E-306", 1e-306, 6},
      {"1E-307", 0, 6},
      {"0.1E-305", 1e-306, 8},
      {"10E-307", 0, 7},  // the power of ten counts, not the value
      {"1E325", 0, 5},
      {"0E324", 0, 5},
      {"0E325", 0, 5},
      {"1E0000000000000000002", 100, 21},
      {"1E99999999999999999999", 0, 22},
      // Eighteen digits times 10^306 is past the double range.
      {"100000000000000000E306", 0, 22},
      {"&H10", 16, 4},
      {"&hff", 255, 4},
      {"&HFFFF", -1, 6},
      {"&H7FFF", 32767, 6},
      {"&H8000", -32768, 6},
      {"&H10000", 0, 7},
      {"&H0000FFFF", -1, 10},
      {"&HG", 0, 0},
      {"&H", 0, 0},
      {"&", 0, 0},
      {"&O17", 15, 4},
      {"&q17", 15, 4},
      {"&17", 15, 3},
      {"&18", 1, 2},
      {"&8", 0, 0},
      {"&177777", -1, 7},
      {"&B101", 5, 5},
      {"&B1111111111111111", -1, 18},
      {"&B10000000000000000", 0, 19},
      {"-&H10", 0, 0},
  };
  for (const Case& c : cases) {
    const NumberPrefix r = parseNumberPrefix(c.text);
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.used, c.used) << c.text;
  }
}

// The count of used characters runs from the given position, and a position at or past the end
// reads nothing.
TEST(ParseNumberPrefix, StartsAtTheGivenPosition) {
  EXPECT_EQ(parseNumberPrefix("ab12", 2).value, 12);
  EXPECT_EQ(parseNumberPrefix("ab12", 2).used, 2u);
  EXPECT_EQ(parseNumberPrefix("12", 2).used, 0u);
  EXPECT_EQ(parseNumberPrefix("12", 99).value, 0);
}

TEST(ParseNumberPrefix, AgreesWithTheNearestDouble) {
  std::mt19937_64 rng(4242);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char letters[] = {'E', 'e', 'D', 'd'};
  for (int n = 0; n < 100000; ++n) {
    const int digitCount = pick(1, 18);
    std::string digits;
    for (int i = 0; i < digitCount; ++i) digits += static_cast<char>('0' + pick(0, 9));
    const int pointAt = pick(0, digitCount);
    const int fractionDigits = digitCount - pointAt;
    // Keeps every text within the limits of the parser. With 18 digits, 3 of them after the point,
    // the range is -303 to 290: the digits taken as a whole number are then scaled by 10^-306 at
    // the least, and the value stays below 10^305 at the most.
    const int exponent = pick(-306 + fractionDigits, 306 - digitCount + fractionDigits - 1);
    std::string text = pick(0, 1) ? "-" : "";
    text += digits.substr(0, pointAt) + "." + digits.substr(pointAt);
    const char letter = letters[pick(0, 3)];
    text += letter + std::to_string(exponent);

    std::string standard = text;
    // std::from_chars knows only e and E as exponent letters, so D and d have to be replaced.
    standard[standard.find(letter)] = 'e';
    double expected = 0;
    ASSERT_EQ(std::from_chars(standard.data(), standard.data() + standard.size(), expected).ec, std::errc{});
    if (expected == 0) expected = 0;  // a negative zero reads as plain 0
    const NumberPrefix r = parseNumberPrefix(text);
    ASSERT_EQ(r.value, expected) << text;
    ASSERT_EQ(r.used, text.size()) << text;
  }
}

// Numbers as the data files and the keyboard give them, up to 16 digits and powers of
// ten near the edge of those a double holds exactly: the nearest double, every time.
TEST(ParseNumberPrefix, ShortNumbersAgreeWithTheNearestDouble) {
  std::mt19937_64 rng(777);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, and 10^22 is the
  // largest power of ten it holds exactly. The random exponents from -24 to 24 cross that edge on
  // both sides.
  std::vector<std::string> texts = {"999999999999999",  "9007199254740993", "1e22",      "1e23",    "1e-22",
                                    "1e-23",            "0.1",              "66.20",     "-0.30",   "123456789012345e-22",
                                    "123456789012345e7", "4.35",            "0000000000000001.5"};
  for (int n = 0; n < 200000; ++n) {
    const int digitCount = pick(1, 16);
    std::string digits;
    for (int i = 0; i < digitCount; ++i) digits += static_cast<char>('0' + pick(0, 9));
    const int pointAt = pick(0, digitCount);
    std::string text = digits.substr(0, pointAt) + "." + digits.substr(pointAt);
    if (pick(0, 1)) text += "e" + std::to_string(pick(-24, 24));
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    double expected = 0;
    ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), expected).ec, std::errc{}) << text;
    ASSERT_EQ(parseNumberPrefix(text).value, expected) << text;
  }
}

// A stored value in its usual form is taken by a shorter route; it must give what
// the number syntax gives, bit for bit (a negative zero reads as plain 0), and fall
// back to it for every other text.
TEST(ParseStoredValue, PlainDecimalsAgreeWithTheNumberSyntax) {
  std::vector<std::string> texts = {"66.20", "-0.00", "+5", ".5", "5.", "-.25", "0", "123456789012345",
                                    "1234567890123456", "12345678901234.5", "0.000000000000001", "-", "+", ".",
                                    "-.", "1.2.3", "12E3", "12e", "1.5D2", "1-2", "--1", "+-1", " 1", "1 ",
                                    "%12.5", "%-100000", "9007199254740993", "999999999999999.", "0000000000000001.5"};
  std::mt19937_64 rng(2026);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int n = 0; n < 100000; ++n) {
    const int digitCount = pick(1, 17);
    std::string digits;
    for (int i = 0; i < digitCount; ++i) digits += static_cast<char>('0' + pick(0, 9));
    const int pointAt = pick(0, digitCount + 1);  // past the end: no point
    std::string text = std::string(pick(0, 3) == 0 ? "-" : "") +
                       (pointAt > digitCount ? digits : digits.substr(0, pointAt) + "." + digits.substr(pointAt));
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    // A leading % is skipped by parseStoredValue but counted as used: for "%12.5" the general
    // parser, started after it, uses 4 and the stored form 5. If no number follows, the count is 0
    // and leaves out the % as well.
    const std::size_t start = !text.empty() && text[0] == '%' ? 1 : 0;
    const NumberPrefix general = parseNumberPrefix(text, start);
    const NumberPrefix stored = parseStoredValue(text);
    // Compared as bits because == would take a negative zero for 0.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(stored.value), std::bit_cast<std::uint64_t>(general.value)) << text;
    ASSERT_EQ(stored.used, general.used == 0 ? 0 : general.used + start) << text;
  }
}

TEST(ToWholeNumber, RoundsHalvesToEven) {
  struct Case {
    double v;
    std::int16_t whole;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The range is checked after rounding: 32767.5 goes to 32768, which does not fit sixteen bits,
  // while -32768.5 goes to the even -32768, which does. 0.49999999999999994 is the largest double
  // below one half; adding 0.5 and rounding down would turn it into 1.
  const std::vector<Case> cases = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-1.5, -2},
      {0.4, 0},
      {0.5000000000000001, 1},
      {0.49999999999999994, 0},
      {-0.6, -1},
      {7, 7},
      {32767.4, 32767},
      {32767.5, kWholeNumberOutOfRange},
      {-32768.5, -32768},
      {-32768.6, kWholeNumberOutOfRange},
      {40000, kWholeNumberOutOfRange},
      {1e300, kWholeNumberOutOfRange},
      {-1e300, kWholeNumberOutOfRange},
      {inf, kWholeNumberOutOfRange},
      {-inf, kWholeNumberOutOfRange},
      {std::numeric_limits<double>::quiet_NaN(), kWholeNumberOutOfRange},
  };
  for (const Case& c : cases) EXPECT_EQ(toWholeNumber(c.v), c.whole) << c.v;
}

}  // namespace
}  // namespace oxby
