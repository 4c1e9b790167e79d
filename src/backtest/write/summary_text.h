#pragma once

#include <string>
#include <vector>

#include "backtest/judge/outlook_summary.h"

namespace oxby::backtest {

// Three to six sentences, each a full sentence ending in a full stop; one more before
// them where the history ends before the table does, and one more after them when a
// figure of the outlook is beyond anything in the data.
std::vector<std::string> summarySentences(const SummaryFigures& figures);

// The sentences as a paragraph of the terminal report, lines of at most 79 characters.
std::string summaryText(const std::vector<std::string>& sentences);
// The same at the top of the page.
std::string summaryHtml(const std::vector<std::string>& sentences);

}  // namespace oxby::backtest
