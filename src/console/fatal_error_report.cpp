#include "console/fatal_error_report.h"

#include "console/console.h"

namespace oxby {

void showFatalErrorReport(Console& console, const RunTimeError& error) {
  console.endLine();
  console.printText("Error");
  console.printNumber(error.code);
  console.printText(" at pgm-ctr:");
  console.printNumber(error.location);
  console.endLine();
  console.terminal().flush();
}

}  // namespace oxby
