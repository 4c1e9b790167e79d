#pragma once

#include <string_view>
#include <vector>

#include "console/format_string.h"
#include "model/series_catalogue.h"

namespace oxby {

class Console;
struct AppState;

// One laid-out line on the screen: each piece of the format string as one printed
// item, then the line end.
void printFormattedLine(Console& console, std::string_view picture, const std::vector<FormatItem>& items);

// The first index of a listing of `rows` months ending at `count`. A short series
// starts its listing at index 0, the month before its first, which reads 0.
int firstListedIndex(int count, int rows);

// The recent-values rows of the data-store dialogues: the `rows` months ending at the
// series' count, each laid out with a picture that takes the month name, the year
// and the value ("& ####   ######.##", "& #### ######.##").
void printRecentValues(AppState& state, SeriesId s, int rows, std::string_view picture);

// Whether a typed or computed value can be held in single precision without turning
// into infinity. Values just below the limit round to the largest finite float.
bool fitsSingle(double v);

// The single-precision form of a value, for one that fits; beyond the range it gives
// an infinity of the same sign instead of leaving the conversion to chance.
float toSingle(double v);

}  // namespace oxby
