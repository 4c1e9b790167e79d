#pragma once

#include <string>

// Small text helpers shared by the backtest's table, CSV files, charts and page.
namespace oxby::backtest {

// printf-style text for table lines and figures (up to 511 characters).
std::string formatted(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The shortest digits that read back as the same double, for CSV files; empty (no
// value) for a result that is not a finite number.
std::string fullNumber(double v);

// Text safe inside SVG and HTML elements and attribute values.
std::string escapeMarkup(const std::string& text);

}  // namespace oxby::backtest
