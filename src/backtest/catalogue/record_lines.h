#pragma once

#include "backtest/catalogue/sources.h"

namespace oxby::backtest {

// How each forecast the record judges is drawn in the charts of when it gained over its
// baseline: a colour of a palette that readers with the common colour-vision
// deficiencies can tell apart, and a width and dash of its own; the restricted
// forecasts dotted.
LineStyle recordLineStyle(SourceId s);

}  // namespace oxby::backtest
