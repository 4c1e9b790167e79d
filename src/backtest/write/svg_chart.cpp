#include "backtest/write/svg_chart.h"

#include "backtest/write/report_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace oxby::backtest {

namespace {

// The measures of a drawing: the page's width, or a phone's, where the drawing keeps
// its 12-pixel text readable at the screen's width rather than shrink it.
struct Layout {
  double width;
  double left;        // the plot's edges
  double right;
  double plotHeight;
  double legendLeft;  // where each row of the legend starts
  int valueTicks;     // about this many labelled ticks on a value axis across
  std::string idSuffix;  // keeps the phone's clipping areas apart from the page's
};
const Layout kPageLayout{860, 78, 24, 340, 78, 8, ""};
const Layout kPhoneLayout{380, 78, 14, 300, 12, 5, "-phone"};

constexpr double kBottom = 58;
constexpr double kTitleTop = 28;
constexpr double kTitleRow = 20;
// A rough width of one character of the 16-pixel bold title, for breaking it.
constexpr double kTitleCharWidth = 10;
constexpr double kLegendTop = 50;
constexpr double kLegendRow = 18;
// Room between the legend and the plot for the labels of the two periods.
constexpr double kPeriodLabelRoom = 22;
// A rough width of one character of the 12-pixel legend text, for laying it out.
constexpr double kCharWidth = 6.8;
constexpr double kSwatch = 30;

// Fixed decimals, as printf's %.*f writes them; the charts write thousands of these.
std::string number(double v, int decimals = 1) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  return ec == std::errc{} ? std::string(text, end) : std::string("0");
}

std::string lineElement(double x1, double y1, double x2, double y2, const std::string& attributes) {
  return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) + "\" y2=\"" + number(y2) +
         "\" " + attributes + "/>\n";
}

std::string textElement(double x, double y, const std::string& anchor, const std::string& text,
                        const std::string& extra = "") {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
         escapeMarkup(text) + "</text>\n";
}

std::string strokeOf(const ChartLine& line, double width) {
  std::string s = "stroke=\"" + line.colour + "\" stroke-width=\"" + number(width) + "\"";
  if (!line.dash.empty()) s += " stroke-dasharray=\"" + line.dash + "\"";
  return s;
}

std::string grouped(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string body = negative ? text.substr(1) : text;
  const std::size_t point = body.find('.');
  const std::string whole = body.substr(0, point);
  std::string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  if (point != std::string::npos) out += body.substr(point);
  return (negative ? "-" : "") + out;
}

bool usable(const Chart& chart, double y) { return std::isfinite(y) && (!chart.logScale || y > 0); }

struct Extent {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  bool spans() const { return hi > lo; }
};

// The value axis: the range of the lines that set the scale, widened to round ticks.
struct ValueAxis {
  double lo = 0;
  double hi = 1;
  std::vector<double> ticks;
};

ValueAxis valueAxis(const Chart& chart) {
  Extent e;
  for (const ChartArea& area : chart.areas)
    for (const ChartArea::Point& p : area.points)
      for (double y : {p.low, p.high})
        if (usable(chart, y)) e.add(y);
  for (const ChartLine& line : chart.lines) {
    if (!line.setsScale) continue;
    for (auto [x, y] : line.points)
      if (usable(chart, y)) e.add(y);
  }
  if (chart.valueRange) {
    e = Extent();
    e.add(chart.valueRange->first);
    e.add(chart.valueRange->second);
  }
  if (!e.spans()) {
    const double mid = std::isfinite(e.lo) ? e.lo : (chart.logScale ? 1 : 0);
    e.lo = chart.logScale ? mid / 2 : mid - 1;
    e.hi = chart.logScale ? mid * 2 : mid + 1;
  }
  ValueAxis a;
  if (chart.logScale) {
    a.lo = std::pow(10.0, std::floor(std::log10(e.lo) * 2) / 2);
    a.hi = std::pow(10.0, std::ceil(std::log10(e.hi) * 2) / 2);
    a.ticks = logTicks(a.lo, a.hi);
    return a;
  }
  std::vector<double> ticks = linearTicks(e.lo, e.hi, 7);
  const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
  a.lo = std::floor(e.lo / step + 1e-9) * step;
  a.hi = std::ceil(e.hi / step - 1e-9) * step;
  a.ticks = linearTicks(a.lo, a.hi, 7);
  a.hi += chart.roomAbove * (a.hi - a.lo);
  return a;
}

const char* const kClippedNote = "prediction beyond the scale, held at its edge";
std::string clippedNote(const Chart& chart) { return chart.clippedNote.empty() ? kClippedNote : chart.clippedNote; }
// A band that runs beyond the scale is cut at the plot's edge, not held there.
const char* const kBandsCutNote = "bands beyond the scale run off its edge";

// What the legend must say of values beyond the scale.
struct BeyondScale {
  bool linesHeld = false;
  bool bandsCut = false;
  std::size_t notes() const { return (linesHeld ? 1 : 0) + (bandsCut ? 1 : 0); }
};

struct LegendItem {
  double x;
  double y;
};

const ChartLine& legendLine(const Chart& chart, std::size_t i) {
  if (i < chart.legendOrder.size() && chart.legendOrder[i] < chart.lines.size()) return chart.lines[chart.legendOrder[i]];
  return chart.lines[i];
}

// How an area is painted, in the plot and in its legend swatch alike.
std::string areaPaint(const ChartArea& area) {
  if (area.outline.empty()) return "fill=\"" + area.colour + "\" fill-opacity=\"" + number(area.opacity, 2) + "\"";
  return "fill=\"none\" stroke=\"" + area.colour + "\" stroke-width=\"1.5\" stroke-dasharray=\"" + area.outline +
         "\" stroke-linejoin=\"round\"";
}

// The legend names the areas, then the lines, then the notes on held predictions and
// on cut bands.
std::string legendName(const Chart& chart, const BeyondScale& beyond, std::size_t i) {
  if (i < chart.areas.size()) return chart.areas[i].name;
  i -= chart.areas.size();
  if (i < chart.lines.size()) return legendLine(chart, i).name;
  return i == chart.lines.size() && beyond.linesHeld ? clippedNote(chart) : kBandsCutNote;
}

// The title in lines that fit the drawing's width, broken between words.
std::vector<std::string> titleLines(const std::string& title, const Layout& layout) {
  const auto fits = static_cast<std::size_t>((layout.width - 16) / kTitleCharWidth);
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < title.size()) {
    std::size_t end = title.find(' ', start);
    if (end == std::string::npos) end = title.size();
    const std::string word = title.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > fits) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// Legend entries flow left to right in rows above the plot.
std::vector<LegendItem> legendLayout(const Chart& chart, const BeyondScale& beyond, const Layout& layout, double top,
                                     int& rows) {
  std::vector<LegendItem> items;
  double x = layout.legendLeft;
  double y = top;
  rows = 1;
  const std::size_t count = chart.areas.size() + chart.lines.size() + beyond.notes();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = legendName(chart, beyond, i);
    const double w = kSwatch + 8 + kCharWidth * static_cast<double>(name.size()) + 22;
    if (x > layout.legendLeft && x + w > layout.width - layout.right) {
      x = layout.legendLeft;
      y += kLegendRow;
      ++rows;
    }
    items.push_back({x, y});
    x += w;
  }
  return items;
}

std::string triangle(double x, double y, bool up) {
  const double s = 4;
  const double tip = up ? y - s : y + s;
  return "M" + number(x - s) + " " + number(y) + " L" + number(x + s) + " " + number(y) + " L" + number(x) + " " +
         number(tip) + " Z ";
}

constexpr double kDotRadius = 2.2;

// The points of a line drawn as dots, those beyond the value axis held at its edge.
template <class Px, class Py>
std::string dotsElement(const Chart& chart, const ChartLine& line, const std::string& clipId, Px px, Py py,
                        const ValueAxis& axis) {
  std::string out = "<g clip-path=\"url(#" + clipId + ")\" fill=\"" + line.colour + "\" fill-opacity=\"0.75\">\n";
  for (auto [x, y] : line.points) {
    if (!usable(chart, y)) continue;
    const double held = std::clamp(y, axis.lo, axis.hi);
    out += "<circle cx=\"" + number(px(x)) + "\" cy=\"" + number(py(held)) + "\" r=\"" + number(kDotRadius) + "\"/>";
  }
  return out + "\n</g>\n";
}

std::string drawing(const Chart& chart, const Layout& layout) {
  const double width = layout.width;
  const double left = layout.left;
  Extent xs;
  for (const ChartLine& line : chart.lines)
    for (auto [x, y] : line.points)
      if (usable(chart, y)) xs.add(x);
  for (const ChartArea& area : chart.areas)
    for (const ChartArea::Point& p : area.points) xs.add(p.x);
  if (!xs.spans()) {
    xs.lo = std::isfinite(xs.lo) ? xs.lo - 1 : 0;
    xs.hi = xs.lo + 2;
  }
  if (!chart.timeAxis) {
    // A value axis ends at round ticks, as the vertical one does.
    const std::vector<double> ticks = linearTicks(xs.lo, xs.hi, layout.valueTicks);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    xs.lo = std::floor(xs.lo / step + 1e-9) * step;
    xs.hi = std::ceil(xs.hi / step - 1e-9) * step;
  }
  const ValueAxis axis = valueAxis(chart);
  BeyondScale beyond;
  auto outside = [&](double y) { return usable(chart, y) && (y > axis.hi || y < axis.lo); };
  for (const ChartLine& line : chart.lines)
    for (auto [x, y] : line.points)
      if (outside(y)) beyond.linesHeld = true;
  for (const ChartArea& area : chart.areas)
    for (const ChartArea::Point& p : area.points)
      if (outside(p.low) || outside(p.high)) beyond.bandsCut = true;

  const std::vector<std::string> title = titleLines(chart.title, layout);
  const double legendTop = kLegendTop + kTitleRow * static_cast<double>(title.size() - 1);
  int legendRows = 1;
  const std::vector<LegendItem> legend = legendLayout(chart, beyond, layout, legendTop, legendRows);
  const double top = legendTop + kLegendRow * (legendRows - 1) + 12 + kPeriodLabelRoom;
  const double height = top + layout.plotHeight + kBottom;
  const double plotW = width - left - layout.right;
  const double plotH = layout.plotHeight;
  auto px = [&](double x) { return left + (x - xs.lo) / (xs.hi - xs.lo) * plotW; };
  auto py = [&](double y) {
    const double f = chart.logScale ? (std::log10(y) - std::log10(axis.lo)) / (std::log10(axis.hi) - std::log10(axis.lo))
                                    : (y - axis.lo) / (axis.hi - axis.lo);
    return top + (1 - f) * plotH;
  };

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width, 0) + "\" height=\"" +
                    number(height, 0) + "\" viewBox=\"0 0 " + number(width, 0) + " " + number(height, 0) +
                    "\" style=\"font-family: 'DejaVu Sans', Arial, Helvetica, sans-serif; font-size: 12px\" role=\"img\">\n";
  svg += "<title>" + escapeMarkup(chart.title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  for (std::size_t i = 0; i < title.size(); ++i)
    svg += textElement(width / 2, kTitleTop + kTitleRow * static_cast<double>(i), "middle", title[i],
                       " font-size=\"16\" font-weight=\"bold\"");

  // Grid and ticks, every label of an axis in one style.
  const std::vector<std::string> yText = tickLabels(axis.ticks);
  for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
    const double y = py(axis.ticks[i]);
    svg += lineElement(left, y, left + plotW, y, "stroke=\"#e4e4e4\"");
    svg += lineElement(left - 5, y, left, y, "stroke=\"black\"");
    svg += textElement(left - 8, y + 4, "end", yText[i]);
  }
  std::vector<double> xTicks;
  if (chart.timeAxis) {
    const double xSpan = xs.hi - xs.lo;
    double xStep = xSpan > 40 ? 10 : xSpan > 12 ? 5 : xSpan > 5 ? 2 : 1;
    // Labels at least 40 apart, on a phone's narrow plot too.
    if (plotW * xStep / xSpan < 40) xStep *= 2;
    for (double t = std::ceil(xs.lo / xStep - 1e-9) * xStep; t <= xs.hi + 1e-9; t += xStep) xTicks.push_back(t);
  } else {
    xTicks = linearTicks(xs.lo, xs.hi, layout.valueTicks);
  }
  const std::vector<std::string> xText = chart.timeAxis ? std::vector<std::string>() : tickLabels(xTicks);
  for (std::size_t i = 0; i < xTicks.size(); ++i) {
    const double x = px(xTicks[i]);
    svg += lineElement(x, top, x, top + plotH, "stroke=\"#f0f0f0\"");
    svg += lineElement(x, top + plotH, x, top + plotH + 5, "stroke=\"black\"");
    svg += textElement(x, top + plotH + 19, "middle", chart.timeAxis ? number(xTicks[i], 0) : xText[i]);
  }
  if (!chart.timeAxis && xs.lo < 0 && xs.hi > 0)
    svg += lineElement(px(0), top, px(0), top + plotH, "stroke=\"#909090\"");
  if (!chart.logScale && axis.lo < 0 && axis.hi > 0)
    svg += lineElement(left, py(0), left + plotW, py(0), "stroke=\"#909090\"");
  svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" + number(plotW) + "\" height=\"" +
         number(plotH) + "\" fill=\"none\" stroke=\"black\"/>\n";
  // Under the middle of the plot, moved in as far as a long label needs to stay whole.
  const double halfLabel = kCharWidth * static_cast<double>(chart.xLabel.size()) / 2;
  const double labelX = std::max(std::min(left + plotW / 2, width - 4 - halfLabel), 4 + halfLabel);
  svg += textElement(labelX, height - 16, "middle", chart.xLabel);
  svg += "<text transform=\"translate(18 " + number(top + plotH / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
         escapeMarkup(chart.yLabel) + "</text>\n";

  // The two periods, each labelled on its own side of the line between them.
  if (chart.markerX) {
    const double labelY = top - 7;
    if (*chart.markerX <= xs.lo) {
      svg += textElement(left + 4, labelY, "start", chart.afterMarker + " \u2192", " fill=\"#404040\"");
    } else if (*chart.markerX >= xs.hi) {
      svg += textElement(left + plotW - 4, labelY, "end", "\u2190 " + chart.beforeMarker, " fill=\"#404040\"");
    } else {
      const double x = px(*chart.markerX);
      svg += lineElement(x, top - 16, x, top + plotH, "stroke=\"#606060\" stroke-dasharray=\"6 4\"");
      svg += textElement(x - 6, labelY, "end", "\u2190 " + chart.beforeMarker, " fill=\"#404040\"");
      svg += textElement(x + 6, labelY, "start", chart.afterMarker + " \u2192", " fill=\"#404040\"");
    }
  }

  // The lines, drawn in order (the first underneath), held within the value axis.
  const std::string clipId = "plot-" + (chart.id.empty() ? std::string("chart") : chart.id) + layout.idSuffix;
  svg += "<clipPath id=\"" + clipId + "\"><rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" +
         number(plotW) + "\" height=\"" + number(plotH) + "\"/></clipPath>\n";
  // A shaded area runs out along its high edge and back along its low one; an outline
  // is its two edges alone, with no closing stroke at the last point.
  for (const ChartArea& area : chart.areas) {
    if (area.points.empty()) continue;
    const bool outline = !area.outline.empty();
    std::string path;
    for (const ChartArea::Point& p : area.points)
      path += (path.empty() ? "M" : " L") + number(px(p.x), 2) + " " + number(py(p.high), 2);
    for (auto p = area.points.rbegin(); p != area.points.rend(); ++p)
      path += (outline && p == area.points.rbegin() ? " M" : " L") + number(px(p->x), 2) + " " + number(py(p->low), 2);
    svg += "<path clip-path=\"url(#" + clipId + ")\" d=\"" + path + (outline ? "" : " Z") + "\" " + areaPaint(area) +
           "/>\n";
  }
  for (const ChartLine& line : chart.lines) {
    if (line.dots) {
      svg += dotsElement(chart, line, clipId, px, py, axis);
      continue;
    }
    std::string path;
    std::string marks;
    bool open = false;
    for (auto [x, y] : line.points) {
      if (!usable(chart, y)) {
        open = false;
        continue;
      }
      const double held = std::clamp(y, axis.lo, axis.hi);
      if (held != y) marks += triangle(px(x), py(held), y > axis.hi);
      path += (open ? " L" : " M") + number(px(x), 2) + " " + number(py(held), 2);
      open = true;
    }
    svg += "<path clip-path=\"url(#" + clipId + ")\" d=\"" + path + "\" fill=\"none\" " + strokeOf(line, line.width) +
           " stroke-linejoin=\"round\"/>\n";
    if (!marks.empty()) svg += "<path d=\"" + marks + "\" fill=\"" + line.colour + "\"/>\n";
  }

  for (std::size_t i = 0; i < legend.size(); ++i) {
    const auto [x, y] = legend[i];
    if (i < chart.areas.size()) {
      const ChartArea& area = chart.areas[i];
      svg += "<rect x=\"" + number(x) + "\" y=\"" + number(y - 10) + "\" width=\"" + number(kSwatch) +
             "\" height=\"12\" " + areaPaint(area) + "/>\n";
      svg += textElement(x + kSwatch + 8, y, "start", area.name);
      continue;
    }
    const std::size_t j = i - chart.areas.size();
    if (j < chart.lines.size()) {
      const ChartLine& line = legendLine(chart, j);
      if (line.dots) {
        svg += "<circle cx=\"" + number(x + kSwatch / 2) + "\" cy=\"" + number(y - 4) + "\" r=\"" + number(kDotRadius + 1) +
               "\" fill=\"" + line.colour + "\"/>\n";
      } else {
        svg += lineElement(x, y - 4, x + kSwatch, y - 4, strokeOf(line, std::max(line.width, 2.0)));
      }
      svg += textElement(x + kSwatch + 8, y, "start", line.name);
    } else if (j == chart.lines.size() && beyond.linesHeld) {
      svg += "<path d=\"" + triangle(x + 9, y - 2, true) + triangle(x + 21, y - 7, false) + "\" fill=\"#404040\"/>\n";
      svg += textElement(x + kSwatch + 8, y, "start", clippedNote(chart));
    } else {
      // A box open at the top: a band that runs on past the plot.
      svg += "<path d=\"M" + number(x) + " " + number(y - 12) + " L" + number(x) + " " + number(y + 2) + " L" +
             number(x + kSwatch) + " " + number(y + 2) + " L" + number(x + kSwatch) + " " + number(y - 12) +
             "\" fill=\"none\" stroke=\"#404040\" stroke-width=\"1.5\"/>\n";
      svg += textElement(x + kSwatch + 8, y, "start", kBandsCutNote);
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace

std::vector<double> linearTicks(double lo, double hi, int wanted) {
  std::vector<double> ticks;
  if (!(hi > lo) || wanted < 1) return ticks;
  const double raw = (hi - lo) / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // The round step nearest to the wanted one, on a log scale.
  double step = power;
  for (double m : {2.0, 5.0, 10.0}) {
    if (std::fabs(std::log(m * power / raw)) < std::fabs(std::log(step / raw))) step = m * power;
  }
  for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step)
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  return ticks;
}

std::vector<double> logTicks(double lo, double hi) {
  std::vector<double> ticks;
  if (!(lo > 0) || !(hi > lo)) return ticks;
  for (double power = std::pow(10.0, std::floor(std::log10(lo))); power <= hi; power *= 10) {
    for (double m : {1.0, 2.0, 5.0}) {
      const double t = m * power;
      if (t >= lo * (1 - 1e-9) && t <= hi * (1 + 1e-9)) ticks.push_back(t);
    }
  }
  return ticks;
}

std::vector<std::string> tickLabels(const std::vector<double>& ticks) {
  // The fewest decimals that show every tick as its own round value.
  int decimals = 0;
  for (double t : ticks) {
    while (decimals < 6 && std::fabs(t * std::pow(10.0, decimals) - std::round(t * std::pow(10.0, decimals))) > 1e-6)
      ++decimals;
  }
  std::vector<std::string> labels;
  for (double t : ticks) labels.push_back(grouped(number(std::fabs(t) < 1e-12 ? 0.0 : t, decimals)));
  return labels;
}

std::string svgElement(const Chart& chart) { return drawing(chart, kPageLayout); }

std::string phoneSvgElement(const Chart& chart) { return drawing(chart, kPhoneLayout); }

std::string svgFile(const std::string& element) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + element; }

}  // namespace oxby::backtest
