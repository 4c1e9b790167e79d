#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/series_catalogue.h"
#include "table/monthly_table.h"

namespace oxby {

// The sources file of the monthly table: one line per piece, saying which download
// and which of its columns give which table column for which months, and how.
//
//   # table column, months, how, file (beside the sources file), its columns
//   sp500  1963-01..2026-03  value      GSPC_monthly.csv  Close
//   sp500  2026-04..         month-end  GSPC_daily.csv    Close
//   spdivm 1963-01..         percent    SHILLER.csv       D P
//
// Fields are separated by blanks; a line starting with # is a note. Months are
// FROM..TO, or FROM.. for every month the file has from FROM on. How:
//   value      the month's value as the file writes it
//   month-end  the value of the month's last row with one (a daily close file)
//   percent    100 x A / B of the two columns named, from the same row
//   ratio      A / B of the two columns named, from the same row
// Every value is rounded half up to two decimals: a file's value from its decimal
// text, a percent or ratio from the unrounded values it divides.
//
// The pieces of one table column are listed oldest file first: a later file's
// months replace an earlier one's and extend the series. A range keeps a file to
// its months where a series is spliced from two (the 20-year yield before the
// 30-year one starts).
//
// A line "fetch FILE ADDRESS" says where oxby-import fetch downloads FILE from;
// "fetch FILE ADDRESS NAME" reads the page at ADDRESS and downloads the file its
// link holding NAME leads to. A fetched file that no folder holds yet is passed
// over: the pieces before it give the months.

// The tidy table (month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem; LF line
// ends) from the first month of any piece to the last month any column has a
// value; a field is empty where no piece has a value. Throws ToolError naming
// the sources file, line and column (an unknown table column or way, months that
// are not FROM..TO, a missing file or column), or the download's file, line and
// column (its faults, and a value that rounds to 0.00).
//
// With `downloads`, a folder of newer downloads, a file found there under the name
// the sources file gives is read after the one beside the sources file, so its
// months win: an installed user keeps the installed sources file and its
// downloads, and puts only what they downloaded anew in a folder of their own.
std::string buildTableFromSources(const std::filesystem::path& sourcesPath,
                                  const std::filesystem::path& downloads = {});

// Where a column's months came from: its first and last month, the file that gave
// the last months (from `lastFrom` on), and how many months of the files before it
// that file revised.
struct ColumnOrigin {
  SeriesId series = 1;
  MonthKey first = 0;
  MonthKey last = 0;
  std::string lastFile;
  MonthKey lastFrom = 0;
  int revised = 0;
};

// The table, where each column came from, and notes on downloads that gave
// nothing: a file in the folder of newer downloads that no piece reads, or that
// gives no month.
struct BuiltTable {
  std::string text;
  std::vector<ColumnOrigin> columns;
  std::vector<std::string> notes;
};
BuiltTable buildTable(const std::filesystem::path& sourcesPath, const std::filesystem::path& downloads = {});

// "cpi 1963-01..2026-10, 2026-08.. from downloads/CPIAUCNS.csv, 2 revised".
std::string columnOriginLine(const ColumnOrigin& origin);

// What oxby-import fetch downloads: each fetch line, with the columns the first
// piece that reads the file names, to check the download gives them.
struct FetchSource {
  int line = 0;
  int column = 0;  // of the file name, for messages
  std::string file;
  std::string address;
  std::string link;  // empty: the address is the file's own
  std::vector<std::string> columns;
  bool monthEnd = false;
};
std::vector<FetchSource> fetchSources(const std::filesystem::path& sourcesPath);

// The files the table is made from: the sources file (line 0), then the download of
// each piece with the line that names it. Throws ToolError as the table does for
// a sources file that cannot be read.
struct TableInput {
  std::filesystem::path path;
  int line = 0;
};
std::vector<TableInput> tableInputFiles(const std::filesystem::path& sourcesPath,
                                        const std::filesystem::path& downloads = {});

// Every file the sources file names, whether this run reads it or not: the sources
// file (line 0), then for each piece its download beside the sources file and, with
// `downloads`, the one of that name in the folder of newer downloads (present or
// not: a table written there would be read as the download by the next run).
std::vector<TableInput> tableNamedFiles(const std::filesystem::path& sourcesPath,
                                        const std::filesystem::path& downloads = {});

}  // namespace oxby
