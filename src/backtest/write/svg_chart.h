#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace oxby::backtest {

// A line chart over time, written as SVG that any browser opens, alone or inside a
// page: title, axes with labelled ticks, a legend above the plot (never over the
// data), and optionally a dashed vertical line that splits the time axis into two
// labelled periods (the fitted months and the months after them).
struct ChartLine {
  std::string name;
  std::string colour;  // an SVG colour, "#1f77b4"
  std::vector<std::pair<double, double>> points;  // (year as a decimal, value)
  double width = 1.6;
  std::string dash;  // an SVG dash pattern, "6 3"; empty for a solid line
  // Lines that set the value scale; the others are drawn within it, and where they
  // run beyond it they are held at the edge and marked with small triangles.
  bool setsScale = true;
  // Drawn as a dot at each point instead of a line through them.
  bool dots = false;
};

// A band of values over time, drawn as a shaded area under the lines, or as its
// outline alone where `outline` gives a dash pattern, so that it shows over another
// band.
struct ChartArea {
  std::string name;
  std::string colour;
  double opacity = 0.3;
  struct Point {
    double x;
    double low;
    double high;
  };
  std::vector<Point> points;
  std::string outline;  // an SVG dash pattern, "6 3"; empty for a shaded area
};

struct Chart {
  std::string id;  // unique within a page; names the plot's clipping area
  std::string title;
  std::string yLabel;
  std::string xLabel;
  std::vector<ChartLine> lines;  // drawn in this order, the first underneath
  std::vector<ChartArea> areas;  // drawn under the lines, and named first in the legend; they set the scale
  // The order of the lines in the legend, as indexes into `lines`; empty for the
  // drawing order.
  std::vector<std::size_t> legendOrder;
  bool logScale = false;  // values must then be positive
  // The values the scale must show, widened to round ticks, in place of the range of
  // the lines and areas; what runs beyond it is held at the edge.
  std::optional<std::pair<double, double>> valueRange;
  // The horizontal axis is time in years (ticks at round years); otherwise it is a
  // value axis with round ticks of its own, as for a chart of one value against another.
  bool timeAxis = true;
  // Room above the highest tick, as a share of the value range, so a line along the
  // top of the scale is drawn whole rather than half hidden by the plot's edge.
  double roomAbove = 0;
  std::optional<double> markerX;
  std::string beforeMarker;  // labels of the two sides of the marker
  std::string afterMarker;
  // What the legend says of a line held at the scale's edge; empty for a prediction.
  std::string clippedNote;
};

// The chart as an <svg> element for a page.
std::string svgElement(const Chart& chart);
// The drawing for a phone: 380 wide, so that shown at a phone's width its text stays
// as large as the page's; the title broken over lines, fewer ticks across.
std::string phoneSvgElement(const Chart& chart);
// The stand-alone SVG file of a drawing already made by svgElement.
std::string svgFile(const std::string& element);

// Tick positions for an axis from lo to hi: round steps of 1, 2 or 5 times a power
// of ten, about `wanted` of them.
std::vector<double> linearTicks(double lo, double hi, int wanted);
// 1, 2 and 5 times each power of ten between lo and hi (both positive).
std::vector<double> logTicks(double lo, double hi);
// Labels of a set of ticks, all in one style: the same decimals throughout, enough to
// tell the ticks apart, and thousands grouped with commas.
std::vector<std::string> tickLabels(const std::vector<double>& ticks);

}  // namespace oxby::backtest
