/*
 * Answers questions about forecast sources from one table, whose rows are indexed by SourceId,
 * filtered by kind and target, or turned into column names. The direct indexing in sourceInfo,
 * which most other lookups build on, depends on the row order checked at compile time.
 */
#include "backtest/catalogue/sources.h"

namespace oxby::backtest {

namespace {

// With a row out of place, sourceInfo would return another source's entry.
constexpr bool inIdOrder() {
  for (std::size_t i = 0; i < kSources.size(); ++i)
    if (static_cast<std::size_t>(kSources[i].id) != i) return false;
  return true;
}
static_assert(inIdOrder(), "the sources are listed in the order of SourceId");

}  // namespace

const Source& sourceInfo(SourceId s) { return kSources[static_cast<std::size_t>(s)]; }

bool isBaseline(SourceId s) { return sourceInfo(s).kind == SourceKind::Baseline; }

bool isCombined(SourceId s) {
  const SourceKind k = sourceInfo(s).kind;
  return k == SourceKind::Model || k == SourceKind::Refit || k == SourceKind::Baseline;
}

bool forecastsModel(SourceId s, int m) {
  const std::optional<Target> only = sourceInfo(s).only;
  return !only || *only == modelInfo(m).target;
}

std::vector<SourceId> sourcesOf(SourceKind kind, int m) {
  std::vector<SourceId> out;
  for (const Source& s : kSources)
    if (s.kind == kind && forecastsModel(s.id, m)) out.push_back(s.id);
  return out;
}

std::vector<SourceId> baselinesOf(int m) { return sourcesOf(SourceKind::Baseline, m); }

std::array<SourceId, kCombinationCount> combinationSources() {
  std::array<SourceId, kCombinationCount> out{};
  // The table must hold exactly kCombinationCount combinations: one more would write past the
  // array, one fewer would leave a slot reading as SourceId::Model.
  std::size_t j = 0;
  for (const Source& s : kSources)
    if (s.kind == SourceKind::Combination) out[j++] = s.id;
  return out;
}

std::string columnKey(int m, SourceId s) {
  const std::string model = modelInfo(m).key;
  return s == SourceId::Model ? model : model + "_" + sourceInfo(s).key;
}

}  // namespace oxby::backtest
