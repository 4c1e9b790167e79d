#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace oxby::backtest {

// A line chart over time, written as a stand-alone SVG document that any browser
// opens: title, axes with labelled ticks, a legend, and optionally a dashed
// vertical line that marks a moment (the end of the fitted period).
struct ChartLine {
  std::string name;
  std::string colour;  // an SVG colour, "#1f77b4"
  std::vector<std::pair<double, double>> points;  // (year as a decimal, value)
};

struct Chart {
  std::string title;
  std::string yLabel;
  std::string xLabel;
  std::vector<ChartLine> lines;
  bool logScale = false;  // values must then be positive
  std::optional<double> markerX;
  std::string markerLabel;
};

std::string renderSvg(const Chart& chart);

// Tick positions for an axis from lo to hi: round steps of 1, 2 or 5 times a power
// of ten, about `wanted` of them.
std::vector<double> linearTicks(double lo, double hi, int wanted);
// 1, 2 and 5 times each power of ten between lo and hi (both positive).
std::vector<double> logTicks(double lo, double hi);

}  // namespace oxby::backtest
