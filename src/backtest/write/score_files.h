#pragma once

#include <string>
#include <vector>

#include "backtest/judge/backtest_scores.h"

namespace oxby::backtest {

// The scores as the files and the terminal show them.

// "model", "baseline", "no difference", "too few to judge", "too dependent to judge", "".
const char* verdictKey(Verdict v);
// The CSV columns of a loss after the prefix: _t,_p (the primary test, p the larger
// of its nulls'), _p_ar1,_p_bootstrap (each null's), _stricter_null ("ar1" or
// "bootstrap"), _hln_t,_hln_p, _size_5pct, _verdict.
std::string lossHeader(const std::string& prefix);
std::string lossColumns(const LossScore& s);
// The side that lost less on one loss as the tables show it: "model*", "fixed?": * where
// the primary test says it is beyond chance, ? where the losses are too dependent to judge.
std::string markedSide(const LossScore& s, const std::string& side);
// A row's R2os in % with one decimal as the tables show it, "-" where it is not finite.
std::string r2osText(const ScoreRow& row);
// The primary test's two-sided p in a column of 7, "-" where there is no test.
std::string primaryPColumn(const LossScore& s);
// The page's cells of the primary test's two-sided p under the AR(1) null and under the
// bootstrap, classes prefix-p-ar1 and prefix-p-bootstrap, the stricter null's (the p
// the verdict rests on) in bold; "-" where there is no test. Their heads, for a loss
// named as the page names it ("abs", "squared").
std::string primaryPCells(const LossScore& s, const std::string& prefix);
std::string primaryPHeads(const std::string& loss);

// backtest-scores.csv
std::string scoresCsv(const std::vector<ScoreRow>& rows);
// The score tables of the terminal report, one per period with any months, of the rows
// given (one forecast).
std::string scoreTables(const MonthlyHistory& history, const BacktestResult& result, const std::vector<ScoreRow>& rows);

}  // namespace oxby::backtest
