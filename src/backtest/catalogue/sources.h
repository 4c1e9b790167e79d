#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "backtest/catalogue/models.h"

namespace oxby::backtest {

// Who made a forecast the backtest judges: the program's model, its refitted twin, the
// restricted S&P 500 forecasts, the baselines they are set against and the
// combinations of them all. Everything the backtest says about a source is in the
// table below; no other place names one.

enum class SourceId {
  Model,            // the program's model as it stands
  ModelRestricted,  // S&P 500 only: the model floored at a zero equity premium
  Refit,            // refitted at every month on the pairs known then
  RefitRestricted,  // S&P 500 only: the refit with wrong-signed slopes dropped, then floored
  NoChange,
  Drift,            // S&P 500 only: its recent drift continuing
  RecentInflation,  // consumer prices only: last year's inflation continuing
  PrevailingMean,   // the refit's zero-slope twin: the mean outcome over the same pairs
  Mean,             // of the model, its refit and the baselines
  Median,           // of the same
  Weighted,         // the same weighted by their discounted past squared errors
};

enum class SourceKind { Model, Refit, Restricted, Baseline, Combination };

// How a line is drawn in a chart.
struct LineStyle {
  const char* colour;
  double width;
  const char* dash;  // an SVG dash pattern; empty for a solid line
};

struct Source {
  SourceId id;
  SourceKind kind;
  const char* key;          // in the files: "model", "refit", "no_change", "dmspe"
  const char* name;         // in the record's tables: "fixed", "refitted", "no change"
  const char* outlookName;  // in the outlook's tables and charts: "model", "refitted model"
  const char* words;        // in the summary's sentences: "the refitted model", "the drift"
  std::optional<Target> only;      // the one target it forecasts; none: every target
  std::optional<LineStyle> fan;    // none: not drawn in the fan charts
};

// In the order the outlook shows them.
inline constexpr std::array<Source, 11> kSources{{
    {SourceId::Model, SourceKind::Model, "model", "fixed", "model", "the model", std::nullopt,
     LineStyle{"#d55e00", 2.2, ""}},
    {SourceId::ModelRestricted, SourceKind::Restricted, "ct", "fixed restricted", "fixed restricted",
     "the restricted model", Target::SP500, std::nullopt},
    {SourceId::Refit, SourceKind::Refit, "refit", "refitted", "refitted model", "the refitted model", std::nullopt,
     LineStyle{"#e69f00", 1.8, "5 2"}},
    {SourceId::RefitRestricted, SourceKind::Restricted, "refit_ct", "refit restricted", "refit restricted",
     "the restricted refit", Target::SP500, std::nullopt},
    {SourceId::NoChange, SourceKind::Baseline, "no_change", "no change", "no change", "no change", std::nullopt,
     LineStyle{"#000000", 1.2, "2 3"}},
    {SourceId::Drift, SourceKind::Baseline, "drift", "drift", "drift", "the drift", Target::SP500,
     LineStyle{"#0072b2", 1.6, "8 3"}},
    {SourceId::RecentInflation, SourceKind::Baseline, "recent_inflation", "recent inflation", "recent inflation",
     "last year's inflation", Target::CPI, LineStyle{"#0072b2", 1.6, "8 3"}},
    {SourceId::PrevailingMean, SourceKind::Baseline, "prevailing_mean", "prevailing mean", "prevailing mean",
     "the prevailing mean", std::nullopt, std::nullopt},
    {SourceId::Mean, SourceKind::Combination, "mean", "mean of all", "mean of all", "the mean combination",
     std::nullopt, LineStyle{"#cc79a7", 2.0, "4 2 1 2"}},
    {SourceId::Median, SourceKind::Combination, "median", "median of all", "median of all",
     "the median combination", std::nullopt, std::nullopt},
    {SourceId::Weighted, SourceKind::Combination, "dmspe", "weighted by past errors", "weighted by errors",
     "the error-weighted combination", std::nullopt, std::nullopt},
}};

const Source& sourceInfo(SourceId s);
bool isBaseline(SourceId s);
// A combination joins the model, its refit and the baselines.
bool isCombined(SourceId s);
// Whether model m has this source at all (with or without a refit).
bool forecastsModel(SourceId s, int m);
// The sources of a kind that model m has, in the table's order.
std::vector<SourceId> sourcesOf(SourceKind kind, int m);
// The baselines of model m: no change and the prevailing mean for every model; for the
// S&P 500 also its recent drift, for consumer prices last year's inflation continuing.
std::vector<SourceId> baselinesOf(int m);
// The combinations, in the table's order.
inline constexpr int kCombinationCount = 3;
std::array<SourceId, kCombinationCount> combinationSources();
// A source's column in the files that name the model too: "sp500_3m" for the model
// itself, "sp500_3m_refit", "sp500_3m_no_change".
std::string columnKey(int m, SourceId s);

}  // namespace oxby::backtest
