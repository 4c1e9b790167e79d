/*
 * Recognises .xls workbooks by their first bytes and reads one named sheet as rows of text. With
 * FreeXL built in, workbookSheetRows checks the size of the file, opens it through Workbook,
 * selects the sheet and copies the cells out as strings, so nothing returned depends on the open
 * workbook. Without FreeXL the same function checks the file and then refuses with advice to save
 * the sheet as CSV.
 */
#include "table/workbook_sheet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "store/input_file.h"
#include "table/tool_error.h"

#ifdef OXBY_HAVE_FREEXL
#include <freexl.h>
#endif

namespace oxby {

namespace {

// A workbook of monthly data since 1871 holds a few megabytes.
constexpr off_t kMaxWorkbookBytes = off_t{64} << 20;
constexpr char kWorkbookMark[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

[[noreturn]] void refuseWorkbook(std::string_view shownName, const std::string& why) {
  throw ToolError{"cannot read the workbook " + std::string(shownName) + ": " + why};
}

// Runs before the library opens the file, so an oversized one is refused unparsed. A file of
// exactly 64 MB passes, and a size that cannot be read is refused with the same message.
void requirePlainBoundedFile(const std::string& path, std::string_view shownName) {
  std::string error;
  const int fd = openInputFile(path, error);
  if (fd < 0) refuseWorkbook(shownName, error);
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!sized || st.st_size > kMaxWorkbookBytes) {
    refuseWorkbook(shownName, "it is larger than a workbook of monthly data (" +
                                  std::to_string(kMaxWorkbookBytes >> 20) + " MB)");
  }
}

}  // namespace

bool isWorkbookFile(const std::string& path) {
  // Opened as every input file is, so a named pipe never holds the reader.
  std::string error;
  const int fd = openInputFile(path, error);
  // A file that cannot be opened is reported as no workbook, not as an error.
  if (fd < 0) return false;
  // The string literal ends in a zero byte that is not part of the mark, hence the minus one.
  char head[sizeof kWorkbookMark - 1] = {};
  std::size_t got = 0;
  // A read may return fewer bytes than asked for, so it repeats until the mark's length is
  // reached. A shorter file stops early and fails the length test below.
  while (got < sizeof head) {
    const ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == sizeof head && std::memcmp(head, kWorkbookMark, sizeof head) == 0;
}

#ifdef OXBY_HAVE_FREEXL

namespace {

std::string numberText(double v) {
  char buf[512];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : "";
}

// Dates and times arrive from the library as text and are passed on like other text. Empty cells
// and types not listed become an empty string.
std::string cellText(const FreeXL_CellValue& cell) {
  switch (cell.type) {
    case FREEXL_CELL_INT: return std::to_string(cell.value.int_value);
    case FREEXL_CELL_DOUBLE: return numberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: return cell.value.text_value ? cell.value.text_value : "";
    default: return "";
  }
}

// The workbook open for reading, closed again on every way out.
class Workbook {
 public:
  Workbook(const std::string& path, std::string_view shownName) : shown_(shownName) {
    if (freexl_open(path.c_str(), &handle_) != FREEXL_OK) {
      // The destructor does not run for an object whose constructor throws, so the handle has to
      // be closed here.
      freexl_close(handle_);  // also after a failed open, which may hold memory
      refuseWorkbook(shown_, "it is not a whole .xls workbook (cut short or damaged)");
    }
  }
  ~Workbook() { freexl_close(handle_); }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  void selectSheet(std::string_view sheet) {
    unsigned int count = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) count = 0;
    // Sheet indexes are 16 bits wide; at 65536 the cast below would wrap round to sheet 0.
    for (unsigned int i = 0; i < count && i < 65536; ++i) {
      const char* name = nullptr;
      const auto index = static_cast<unsigned short>(i);
      // The name must match exactly, including the case of letters.
      if (freexl_get_worksheet_name(handle_, index, &name) == FREEXL_OK && name && sheet == name) {
        if (freexl_select_active_worksheet(handle_, index) != FREEXL_OK) break;
        return;
      }
    }
    refuseWorkbook(shown_, "it has no sheet \"" + std::string(sheet) + "\"");
  }

  // Needs selectSheet first, as the size and the cells are those of the active sheet. Every row
  // comes back with the same number of fields.
  std::vector<std::vector<std::string>> rows() {
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (freexl_worksheet_dimensions(handle_, &rowCount, &columnCount) != FREEXL_OK) {
      refuseWorkbook(shown_, "its sheet cannot be read");
    }
    std::vector<std::vector<std::string>> out(rowCount, std::vector<std::string>(columnCount));
    for (unsigned int r = 0; r < rowCount; ++r) {
      for (unsigned short c = 0; c < columnCount; ++c) {
        FreeXL_CellValue cell{};
        if (freexl_get_cell_value(handle_, r, c, &cell) != FREEXL_OK) {
          refuseWorkbook(shown_, "row " + std::to_string(r + 1) + " cannot be read");
        }
        out[r][c] = cellText(cell);
      }
    }
    return out;
  }

 private:
  const void* handle_ = nullptr;
  // A copy, so messages do not depend on how long the caller's text lives.
  std::string shown_;
};

}  // namespace

std::vector<std::vector<std::string>> workbookSheetRows(const std::string& path, std::string_view shownName,
                                                        std::string_view sheet) {
  requirePlainBoundedFile(path, shownName);
  Workbook book(path, shownName);
  book.selectSheet(sheet);
  return book.rows();
}

#else

std::vector<std::vector<std::string>> workbookSheetRows(const std::string& path, std::string_view shownName,
                                                        std::string_view) {
  // Checked here too, so a file that cannot be opened or is too large is reported as such before
  // the advice about FreeXL.
  requirePlainBoundedFile(path, shownName);
  refuseWorkbook(shownName,
                 "this oxby-import was built without FreeXL (Debian package libfreexl-dev); save the sheet as CSV "
                 "and name that file in the sources file");
}

#endif

}  // namespace oxby
