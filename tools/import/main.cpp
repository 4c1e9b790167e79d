// oxby-import: makes the nine data files of the program from a table of monthly
// values, for a chosen range of months.

#include <cstdio>
#include <string>
#include <string_view>

#include "store/csv_import.h"
#include "store/input_file.h"

namespace {

constexpr std::string_view kUsage =
    "usage: oxby-import CSV FIRST-MONTH LAST-MONTH OUT-FOLDER\n"
    "\n"
    "Writes the nine data files (SP500, PRIME, TBILL, TBOND, CPI, UNEMP, SPDIVM,\n"
    "SPPEM and ISTYR) for the months FIRST-MONTH to LAST-MONTH into OUT-FOLDER.\n"
    "\n"
    "  CSV          a table with the header month,sp500,prime,tbill,tbond,cpi,unemp,\n"
    "               spdivm,sppem and one row per month (month as YYYY-MM)\n"
    "  FIRST-MONTH  YYYY-MM, a January: the first line of every file\n"
    "  LAST-MONTH   YYYY-MM, the current month: six series end there, consumer\n"
    "               prices and unemployment two months earlier\n"
    "  OUT-FOLDER   made if missing; existing data files in it are replaced, all\n"
    "               nine or none (not while oxby or another import works there)\n"
    "\n"
    "The range holds at most 359 months. Bad input is refused with the line and\n"
    "column at fault, and nothing is written.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  if (argc != 5) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return 2;
  }
  try {
    const oxby::MonthKey first = oxby::parseMonth(argv[2], "FIRST-MONTH");
    const oxby::MonthKey last = oxby::parseMonth(argv[3], "LAST-MONTH");
    oxby::importDataSet(argv[1], first, last, argv[4]);
    std::printf("wrote %s: %s to %s, %d months (consumer prices and unemployment to %s)\n", argv[4],
                oxby::monthText(first).c_str(), oxby::monthText(last).c_str(), last - first + 1,
                oxby::monthText(last - 2).c_str());
    return 0;
  } catch (const oxby::ImportError& error) {
    std::fprintf(stderr, "oxby-import: %s\n", oxby::printableText(error.message).c_str());
    return 1;
  }
}
