#pragma once

#include <string>
#include <vector>

// Small text helpers shared by the backtest's table, CSV files, charts and page.
namespace oxby::backtest {

// printf-style text for table lines and figures (up to 511 characters).
std::string formatted(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The shortest digits that read back as the same double, for CSV files; empty (no
// value) for a result that is not a finite number.
std::string fullNumber(double v);

// Text safe inside SVG and HTML elements and attribute values.
std::string escapeMarkup(const std::string& text);

// A figure as the tables show it: a loss too small to show ("-0.0") is shown as none.
std::string withoutZeroMinus(std::string figure);

// A cell of a page's table, with a class when one is given.
std::string tableCell(const std::string& text, const char* cls = nullptr);

// The words of a text as the terminal wraps it, split at its blanks, except that a
// percent sign stays on the line of its figure ("5.2 %" is one word).
std::vector<std::string> wrappedWords(const std::string& text);

}  // namespace oxby::backtest
