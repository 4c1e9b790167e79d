#pragma once

#include <string>

namespace oxby {

// The one error of the companion tools and the backtest: bad input, or a file that
// cannot be read or written. The message names the place (file, line and column)
// and the fault, and is shown to the user as it stands.

// What the table reader found wrong, for a caller that words the fault its own way.
enum class TableFault {
  Other,
  NotAMonth,       // the month field is not YYYY-MM
  MonthOutOfStep,  // a month that does not follow the row before it
  ShortRow,        // a row with fewer fields than the header names columns for
  LongRow,         // a row with more fields than the header has
  NoMonths,        // a header and no rows
};

// Faults of the table itself also say what they are: the line (0 when the fault has
// no line), the field at fault as written, and for a short row how many fields it has.
struct ToolError {
  std::string message;
  TableFault fault = TableFault::Other;
  int line = 0;
  std::string field{};
  int fieldCount = 0;
};

}  // namespace oxby
