#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace oxby {

// Reading one sheet of a spreadsheet workbook in the binary .xls format, as the
// stock-market data sheet is published.

// True when the file at `path` starts as a workbook does (the compound document
// mark), whatever its name.
bool isWorkbookFile(const std::string& path);

// The cells of the sheet named `sheet`, row by row and as wide as the sheet: a
// number as its shortest decimal text that reads back as the same number (so the
// date 1871.1 is "1871.1"), a text cell as its text, an empty cell as "". Throws
// ToolError naming `shownName` when the workbook cannot be read (cut short,
// damaged, or too large for a download) or has no such sheet. Without the
// spreadsheet library the build was made without, every workbook is refused with a
// word on how to read it anyway.
std::vector<std::vector<std::string>> workbookSheetRows(const std::string& path, std::string_view shownName,
                                                        std::string_view sheet);

}  // namespace oxby
