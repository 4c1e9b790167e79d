/*
 * Draws a line chart as one SVG string. A first pass over the points finds the data's range, which
 * is widened to round ends and given ticks; two mappings then turn data values into pixels for all
 * that follows. Elements are appended from back to front, since SVG paints in document order:
 * background, grid, axes, marker, data lines, legend. The tick functions stand alone and return an
 * empty list for a range they cannot divide.
 */
#include "backtest/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace oxby::backtest {

namespace {

// The margins leave a plot area of 758 by 370 pixels, with room for the title above and the tick
// and axis labels at the left and below.
constexpr double kWidth = 860;
constexpr double kHeight = 480;
constexpr double kLeft = 78;
constexpr double kRight = 24;
constexpr double kTop = 48;
constexpr double kBottom = 62;

std::string number(double v, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Works character by character, so the ampersand of an entity just written is not escaped again:
// "a<b" becomes "a&lt;b".
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// An SVG line from (x1, y1) to (x2, y2) with the given stroke attributes.
std::string lineElement(double x1, double y1, double x2, double y2, const std::string& attributes) {
  return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) + "\" y2=\"" + number(y2) +
         "\" " + attributes + "/>\n";
}

// Decimals enough to tell neighbouring ticks apart.
int tickDecimals(const std::vector<double>& ticks) {
  if (ticks.size() < 2) return 0;
  const double step = std::fabs(ticks[1] - ticks[0]);
  int decimals = 0;
  // Adds decimals until the step is a whole number at that scale: 0.25 gives 2.5, then 25, so 2
  // decimals. The tolerance absorbs binary rounding, and the cap of 6 ends the loop for steps that
  // never come out whole.
  while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  return decimals;
}

std::string tickText(double v, int decimals) {
  // Ticks are built by repeated addition, so the one at zero can be a tiny negative number, which
  // would print as "-0".
  if (std::fabs(v) < 1e-12) v = 0;
  std::string text = number(v, decimals);
  if (decimals == 0 && std::fabs(v) >= 10000) {
    // Thousands separated, for growth values.
    std::string grouped;
    const bool negative = text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    // A comma goes in wherever the digits left are a multiple of three: in 12500 that is before
    // the third digit, giving 12,500. The sign is set aside so it does not count as a digit, and
    // with no decimals there is no point to skip.
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
      grouped += digits[i];
    }
    text = (negative ? "-" : "") + grouped;
  }
  return text;
}

}  // namespace

std::vector<double> linearTicks(double lo, double hi, int wanted) {
  std::vector<double> ticks;
  // The negated comparison also turns away a NaN end, which would otherwise reach the logarithm.
  if (!(hi > lo) || wanted < 1) return ticks;
  const double raw = (hi - lo) / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // The round step nearest to the wanted one, on a log scale.
  double step = power;
  // For 0 to 23 with 7 wanted, raw is 3.29 and power 1; 5 is nearer than 2 by ratio, so the ticks
  // are 0, 5, 10, 15, 20. The number wanted is a guide, not a limit.
  for (double m : {2.0, 5.0, 10.0}) {
    if (std::fabs(std::log(m * power / raw)) < std::fabs(std::log(step / raw))) step = m * power;
  }
  // The slack of a billionth of a step keeps an end tick that rounding has put just outside the
  // range.
  for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step) ticks.push_back(t);
  return ticks;
}

std::vector<double> logTicks(double lo, double hi) {
  std::vector<double> ticks;
  if (!(lo > 0) || !(hi > lo)) return ticks;
  // Starts at the power of ten at or below lo, so the first few candidates may fall short and are
  // dropped. From 1 to 31.6 the ticks are 1, 2, 5, 10, 20.
  for (double power = std::pow(10.0, std::floor(std::log10(lo))); power <= hi; power *= 10) {
    for (double m : {1.0, 2.0, 5.0}) {
      const double t = m * power;
      if (t >= lo * (1 - 1e-9) && t <= hi * (1 + 1e-9)) ticks.push_back(t);
    }
  }
  return ticks;
}

std::string renderSvg(const Chart& chart) {
  double xMin = std::numeric_limits<double>::infinity();
  double xMax = -xMin;
  double yMin = xMin;
  double yMax = -xMin;
  for (const ChartLine& line : chart.lines) {
    for (auto [x, y] : line.points) {
      // The same test decides below where a line breaks, so a point left out of the range is also
      // not drawn.
      if (!std::isfinite(y) || (chart.logScale && !(y > 0))) continue;
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
  }
  // True when no point can be drawn, as the infinities are still in place, and when all share one
  // x; px would otherwise divide by zero.
  if (!(xMax > xMin)) {
    xMin = 0;
    xMax = 1;
  }
  if (!(yMax > yMin)) {
    // A flat series at 3 gets the range 2 to 4, which puts it mid-height. yMax is taken from the
    // yMin just set, so the order matters.
    yMin = chart.logScale ? 1 : (std::isfinite(yMin) ? yMin - 1 : 0);
    yMax = chart.logScale ? 10 : yMin + 2;
  }
  // A little room above and below the data, and round ends on the value axis.
  std::vector<double> yTicks;
  if (chart.logScale) {
    // Rounds outward to half powers of ten: data from 3 to 20 gets an axis from 1 to about 31.6.
    yMin = std::pow(10.0, std::floor(std::log10(yMin) * 2) / 2);
    yMax = std::pow(10.0, std::ceil(std::log10(yMax) * 2) / 2);
    yTicks = logTicks(yMin, yMax);
  } else {
    yTicks = linearTicks(yMin, yMax, 7);
    const double step = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1;
    // Data from 0.3 to 6.2 has step 1 and widens to 0 to 7. An end already on a tick moves out a
    // whole step, so 0 to 7 becomes -1 to 8.
    yMin = std::floor(yMin / step - 1e-9) * step;
    yMax = std::ceil(yMax / step + 1e-9) * step;
    // The wider range can call for another step, so the ticks are made again: 1 to 23 has step 2
    // and widens to 0 to 24, which takes step 5.
    yTicks = linearTicks(yMin, yMax, 7);
  }
  const double xSpan = xMax - xMin;
  // The steps are whole numbers and the first tick is a multiple of the step, so the labels can be
  // printed without decimals.
  const double xStep = xSpan > 40 ? 10 : xSpan > 12 ? 5 : xSpan > 5 ? 2 : 1;
  std::vector<double> xTicks;
  for (double t = std::ceil(xMin / xStep) * xStep; t <= xMax + 1e-9; t += xStep) xTicks.push_back(t);

  const double plotW = kWidth - kLeft - kRight;
  const double plotH = kHeight - kTop - kBottom;
  auto px = [&](double x) { return kLeft + (x - xMin) / (xMax - xMin) * plotW; };
  auto py = [&](double y) {
    const double f = chart.logScale ? (std::log10(y) - std::log10(yMin)) / (std::log10(yMax) - std::log10(yMin))
                                    : (y - yMin) / (yMax - yMin);
    // SVG's y grows downward, so the fraction is flipped: yMax lands at 48 and yMin at 418.
    return kTop + (1 - f) * plotH;
  };

  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth, 0) + "\" height=\"" + number(kHeight, 0) +
         "\" viewBox=\"0 0 " + number(kWidth, 0) + " " + number(kHeight, 0) +
         "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + number(kWidth / 2) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">" +
         escape(chart.title) + "</text>\n";
  // Grid and ticks.
  const int yDecimals = chart.logScale ? 0 : tickDecimals(yTicks);
  for (double t : yTicks) {
    const double y = py(t);
    svg += lineElement(kLeft, y, kLeft + plotW, y, "stroke=\"#e0e0e0\"");
    svg += lineElement(kLeft - 5, y, kLeft, y, "stroke=\"black\"");
    // Text is placed by its baseline, so 4 pixels down roughly centres the 12-pixel label on its
    // tick.
    svg += "<text x=\"" + number(kLeft - 8) + "\" y=\"" + number(y + 4) + "\" text-anchor=\"end\">" +
           tickText(t, chart.logScale && t < 1 ? 2 : yDecimals) + "</text>\n";
  }
  for (double t : xTicks) {
    const double x = px(t);
    svg += lineElement(x, kTop, x, kTop + plotH, "stroke=\"#f0f0f0\"");
    svg += lineElement(x, kTop + plotH, x, kTop + plotH + 5, "stroke=\"black\"");
    svg += "<text x=\"" + number(x) + "\" y=\"" + number(kTop + plotH + 19) + "\" text-anchor=\"middle\">" +
           number(t, 0) + "</text>\n";
  }
  if (!chart.logScale && yMin < 0 && yMax > 0) {
    svg += lineElement(kLeft, py(0), kLeft + plotW, py(0), "stroke=\"#909090\"");
  }
  svg += "<rect x=\"" + number(kLeft) + "\" y=\"" + number(kTop) + "\" width=\"" + number(plotW) + "\" height=\"" +
         number(plotH) + "\" fill=\"none\" stroke=\"black\"/>\n";
  svg += "<text x=\"" + number(kLeft + plotW / 2) + "\" y=\"" + number(kHeight - 18) + "\" text-anchor=\"middle\">" +
         escape(chart.xLabel) + "</text>\n";
  // The text has no x or y of its own, so it turns about the translated point and reads upward.
  svg += "<text transform=\"translate(18 " + number(kTop + plotH / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
         escape(chart.yLabel) + "</text>\n";
  // A marker on or beyond either end is left out along with its label.
  if (chart.markerX && *chart.markerX > xMin && *chart.markerX < xMax) {
    const double x = px(*chart.markerX);
    svg += lineElement(x, kTop, x, kTop + plotH, "stroke=\"#606060\" stroke-dasharray=\"6 4\"");
    svg += "<text x=\"" + number(x + 5) + "\" y=\"" + number(kTop + plotH - 8) + "\" fill=\"#404040\">" +
           escape(chart.markerLabel) + "</text>\n";
  }
  // The lines, clipped to the plot area.
  svg += "<clipPath id=\"plot\"><rect x=\"" + number(kLeft) + "\" y=\"" + number(kTop) + "\" width=\"" + number(plotW) +
         "\" height=\"" + number(plotH) + "\"/></clipPath>\n";
  for (const ChartLine& line : chart.lines) {
    std::string path;
    bool open = false;
    for (auto [x, y] : line.points) {
      if (!std::isfinite(y) || (chart.logScale && !(y > 0))) {
        // The next good point then starts a new piece with M instead of being joined across the
        // gap: a, NaN, b, c becomes M a, M b, L c.
        open = false;
        continue;
      }
      path += (open ? " L" : " M") + number(px(x), 2) + " " + number(py(y), 2);
      open = true;
    }
    svg += "<path clip-path=\"url(#plot)\" d=\"" + path + "\" fill=\"none\" stroke=\"" + line.colour +
           "\" stroke-width=\"1.6\" stroke-linejoin=\"round\"/>\n";
  }
  // Legend, top left inside the plot.
  const double legendW = 250;
  // Each line adds a row of 18 pixels, the same spacing as the entries below: three lines make a
  // box 64 high.
  const double legendH = 10 + 18.0 * static_cast<double>(chart.lines.size());
  svg += "<rect x=\"" + number(kLeft + 10) + "\" y=\"" + number(kTop + 10) + "\" width=\"" + number(legendW) +
         "\" height=\"" + number(legendH) + "\" fill=\"white\" fill-opacity=\"0.9\" stroke=\"#a0a0a0\"/>\n";
  for (std::size_t i = 0; i < chart.lines.size(); ++i) {
    const double y = kTop + 24 + 18.0 * static_cast<double>(i);
    svg += lineElement(kLeft + 20, y - 4, kLeft + 48, y - 4,
                       "stroke=\"" + chart.lines[i].colour + "\" stroke-width=\"3\"");
    svg += "<text x=\"" + number(kLeft + 56) + "\" y=\"" + number(y) + "\">" + escape(chart.lines[i].name) + "</text>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace oxby::backtest
