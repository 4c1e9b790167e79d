#include "console/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

namespace oxby {

namespace {

// Sixteen significant digits hold every single-precision value exactly enough to
// read it back, and every whole number below this bound is shown in full.
constexpr double kWholeNumberLimit = 1e16;
constexpr int kSignificantDigits = 16;

// Beyond these the number syntax gives 0 rather than an unrepresentable value.
constexpr std::size_t kMaxDigitString = 18;
constexpr long kMaxExponentDigitsValue = 324;
constexpr long kMinPowerOfTen = -306;
constexpr long kMaxPowerOfTen = 306;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten a double holds exactly.
constexpr std::array<double, 23> kExactPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::size_t kExactDigits = 15;

// The digits of a number as typed: the whole part and the fraction, point left out.
struct DigitRuns {
  std::string_view whole;
  std::string_view fraction;
  std::uint64_t value = 0;  // all the digits as one whole number, while they fit
  std::size_t size() const { return whole.size() + fraction.size(); }
};

// Digits times 10^power for the common case, as every value in the data files is:
// at most 15 digits are a whole number a double holds exactly, and one multiplication
// or division by an exact power of ten rounds once, so the result is the same nearest
// double the full conversion gives. Nothing for the other cases.
std::optional<double> exactlyConverted(const DigitRuns& digits, long power) {
  if (digits.size() > kExactDigits || power < -22 || power > 22) return std::nullopt;
  const double m = static_cast<double>(digits.value);
  const double scale = kExactPowersOfTen[static_cast<std::size_t>(power < 0 ? -power : power)];
  return power < 0 ? m / scale : m * scale;
}

// A number's value with its sign: a negative zero reads as plain 0.
double withSign(double magnitude, bool negative) { return magnitude != 0 && negative ? -magnitude : magnitude; }

void stripTrailingZeros(std::string& s) {
  while (!s.empty() && s.back() == '0') s.pop_back();
}

// "&H1F", "&O17", "&Q17", "&17", "&B101": a 16-bit pattern in another base.
NumberPrefix parseAmpersandNumber(std::string_view s) {
  std::size_t i = 1;
  unsigned base = 8;
  if (i < s.size()) {
    switch (s[i]) {
      case 'H': case 'h': base = 16; ++i; break;
      case 'O': case 'o': case 'Q': case 'q': base = 8; ++i; break;
      case 'B': case 'b': base = 2; ++i; break;
      default: break;  // a digit straight after the ampersand is octal
    }
  }
  const std::size_t first = i;
  unsigned long value = 0;
  bool tooWide = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    unsigned d;
    if (isDigit(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    if (d >= base) break;
    if (!tooWide) {
      value = value * base + d;
      if (value > 0xFFFFu) tooWide = true;
    }
  }
  if (i == first) return {};
  if (tooWide) return {0, i};
  const long pattern = value > 0x7FFFu ? static_cast<long>(value) - 0x10000 : static_cast<long>(value);
  return {static_cast<double>(pattern), i};
}

}  // namespace

PlainDigits plainDigitsOf(double magnitude) {
  const double a = std::fabs(magnitude);
  char buf[512];
  if (a < kWholeNumberLimit && a == std::floor(a)) {
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, 0);
    std::string digits(buf, r.ptr);
    const int count = static_cast<int>(digits.size());
    return {std::move(digits), count};
  }
  // d.ddddddddddddddde+XX, rounded to nearest with ties to even from the exact value.
  const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, kSignificantDigits - 1);
  const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string digits;
  digits += s[0];
  digits.append(s.substr(2, kSignificantDigits - 1));
  const std::size_t e = s.find('e');
  int exponent = 0;
  const char* p = s.data() + e + 1;
  const bool negative = *p == '-';
  ++p;  // to_chars always writes the exponent's sign
  std::from_chars(p, s.data() + s.size(), exponent);
  if (negative) exponent = -exponent;
  return {std::move(digits), exponent + 1};
}

std::string plainNumberText(double v) {
  if (std::isnan(v)) return " NAN ";
  if (std::isinf(v)) return v < 0 ? "-INF " : " INF ";
  std::string out = v < 0 ? "-" : " ";
  const PlainDigits p = plainDigitsOf(v);
  const int exponent = p.pointAt - 1;
  if (exponent >= -1 && exponent <= 15) {
    const auto split = static_cast<std::size_t>(p.pointAt);
    out += p.digits.substr(0, split);
    std::string fraction = p.digits.substr(split);
    stripTrailingZeros(fraction);
    if (!fraction.empty()) out += "." + fraction;
  } else {
    out += p.digits[0];
    std::string rest = p.digits.substr(1);
    stripTrailingZeros(rest);
    if (!rest.empty()) out += "." + rest;
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += tail;
  }
  out += ' ';
  return out;
}

NumberPrefix parseNumberPrefix(std::string_view text, std::size_t start) {
  if (start >= text.size()) return {};
  const std::string_view s = text.substr(start);
  if (s[0] == '&') return parseAmpersandNumber(s);

  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  DigitRuns digits;
  auto digitRun = [&] {
    const std::size_t first = i;
    for (; i < s.size() && isDigit(s[i]); ++i) digits.value = digits.value * 10 + static_cast<std::uint64_t>(s[i] - '0');
    return s.substr(first, i - first);
  };
  digits.whole = digitRun();
  if (i < s.size() && s[i] == '.') {
    ++i;
    digits.fraction = digitRun();
  }
  const long fractionDigits = static_cast<long>(digits.fraction.size());
  if (digits.size() == 0) return {};

  long exponent = 0;
  bool exponentComplete = true;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    ++i;
    bool exponentNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exponentNegative = s[i] == '-';
      ++i;
    }
    const std::size_t first = i;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      // Saturate: anything past the limit is refused below, however many digits follow.
      if (exponent <= kMaxExponentDigitsValue) exponent = exponent * 10 + (s[i] - '0');
    }
    exponentComplete = i > first;
    if (exponentNegative) exponent = -exponent;
  }

  NumberPrefix result{0, i};
  if (!exponentComplete || digits.size() > kMaxDigitString) return result;
  if (std::labs(exponent) > kMaxExponentDigitsValue) return result;
  const long power = exponent - fractionDigits;
  if (power < kMinPowerOfTen || power > kMaxPowerOfTen) return result;

  if (const std::optional<double> exact = exactlyConverted(digits, power)) {
    result.value = withSign(*exact, negative);
    return result;
  }
  // One conversion of the whole digit string, so the result is the nearest double.
  const std::string normal = std::string(digits.whole) + std::string(digits.fraction) + "e" + std::to_string(power);
  double v = 0;
  const auto r = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  // Eighteen digits times 10^306 can pass the double range; such a number reads as 0
  // like every other number the syntax cannot hold.
  if (r.ec != std::errc{} || !std::isfinite(v)) return result;
  result.value = withSign(v, negative);
  return result;
}

std::int16_t toWholeNumber(double v) {
  if (!std::isfinite(v)) return kWholeNumberOutOfRange;
  double whole = std::floor(v);
  const double fraction = v - whole;  // exact for every double
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  if (whole < -32768 || whole > 32767) return kWholeNumberOutOfRange;
  return static_cast<std::int16_t>(whole);
}

const char* readPlainDecimal(const char* p, const char* end, double& value) {
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  DigitRuns digits;
  auto digitRun = [&] {
    const char* const first = p;
    for (; p < end && isDigit(*p); ++p) digits.value = digits.value * 10 + static_cast<std::uint64_t>(*p - '0');
    return std::string_view(first, static_cast<std::size_t>(p - first));
  };
  digits.whole = digitRun();
  if (p < end && *p == '.') {
    ++p;
    digits.fraction = digitRun();
  }
  if (digits.size() == 0) return nullptr;
  const std::optional<double> exact = exactlyConverted(digits, -static_cast<long>(digits.fraction.size()));
  if (!exact) return nullptr;
  value = withSign(*exact, negative);
  return p;
}

NumberPrefix parseStoredValue(std::string_view field) {
  const char* const end = field.data() + field.size();
  double plain = 0;
  if (readPlainDecimal(field.data(), end, plain) == end) return {plain, field.size()};
  // A value too wide for its picture was written as "%" and the number: it reads back
  // as that number, not as 0.
  const std::size_t start = (!field.empty() && field[0] == '%') ? 1 : 0;
  NumberPrefix p = parseNumberPrefix(field, start);
  if (p.used > 0) p.used += start;
  return p;
}

}  // namespace oxby
