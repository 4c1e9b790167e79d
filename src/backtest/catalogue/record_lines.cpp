/*
 * Finds the colour, width and dash of a forecast's chart line in a small table, giving sources the
 * table does not list a thin dashed black line.
 */
#include "backtest/catalogue/record_lines.h"

#include <array>
#include <utility>

namespace oxby::backtest {

namespace {

// Matched by id, so the entries may stand in any order.
constexpr std::array<std::pair<SourceId, LineStyle>, 7> kRecordLines{{
    {SourceId::Model, {"#d55e00", 2.2, ""}},
    {SourceId::ModelRestricted, {"#882255", 1.5, "2 2"}},
    {SourceId::Refit, {"#e69f00", 1.8, "6 2"}},
    {SourceId::RefitRestricted, {"#56b4e9", 1.8, "1 2"}},
    {SourceId::Mean, {"#cc79a7", 2.0, "4 2 1 2"}},
    {SourceId::Median, {"#009e73", 1.6, "8 3"}},
    {SourceId::Weighted, {"#0072b2", 1.6, ""}},
}};

}  // namespace

LineStyle recordLineStyle(SourceId s) {
  for (const auto& [id, style] : kRecordLines)
    if (id == s) return style;
  // A baseline is never set against itself in these charts.
  return {"#000000", 1.2, "2 3"};
}

}  // namespace oxby::backtest
