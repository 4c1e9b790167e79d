/*
 * Turns a comma-separated table of monthly values into the nine data files and puts them into a
 * folder. parseMonthlyTable checks the shape of the table and the run of its months but keeps the
 * values as text; buildDataSet picks a range of months and has storedTableValue check and convert
 * just those; dataSetFiles lays the result out as file contents. The contents then go to
 * writeDataSetFiles, which replaces files by plain renames, or to saveImportedFiles, which takes
 * the folder lock and uses the marker-protected set save. Refusals travel as ImportError with a
 * message for the user.
 */
#include "table/csv_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "console/file_system.h"
#include "console/number_text.h"
#include "store/data_folder.h"
#include "store/input_file.h"

namespace oxby {

namespace {

constexpr std::string_view kMonthColumn = "month";

// The views point into `line`, so they last no longer than its text. Quotes have no special
// meaning, and empty fields are kept: "a,,b," gives four fields, the second and the last empty.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(trimField(line.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

// Changes ASCII letters only, so the result does not depend on the locale and UTF-8 bytes pass
// through as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string place(std::string_view source, int line) {
  return std::string(source) + " line " + std::to_string(line);
}

// `column` counts from 1, as a reader counts the columns of the table.
std::string place(std::string_view source, int line, int column, std::string_view name) {
  return place(source, line) + ", column " + std::to_string(column) + " (" + std::string(name) + ")";
}

// Accepts neither a sign nor an empty text, so what passes with a few digits can go to std::stoi
// without it throwing.
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// For refusals that need no fault kind, such as a bad header or a range of months that cannot be
// used; failAt also records the line and the field.
[[noreturn]] void fail(std::string message) { throw ImportError{std::move(message)}; }

// A fault of the table at `line`, with the field at fault.
[[noreturn]] void failAt(std::string message, TableFault fault, int line, std::string_view field, int fieldCount = 0) {
  throw ImportError{std::move(message), fault, line, std::string(field), fieldCount};
}

}  // namespace

// The CR goes only from the end, where splitting a CR LF file at each LF leaves it. The result is
// a view into the same text, not a copy.
std::string_view trimField(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Numbers the months without a gap, so adding 1 crosses a year end and a difference counts months:
// 2001-12 is 2001 * 12 + 11 = 24023 and 2002-01 is 24024.
MonthKey monthKey(int year, int month) { return year * 12 + (month - 1); }
// This and monthOfKey undo monthKey for keys of 0 and up; below 0 the division and remainder round
// toward zero and give wrong parts.
int yearOfKey(MonthKey m) { return m / 12; }
int monthOfKey(MonthKey m) { return m % 12 + 1; }

// `what` opens the message and tells the user where the text came from. The form is exactly seven
// characters after trimming, so "2001-1" and "2001/01" are refused.
MonthKey parseMonth(std::string_view text, std::string_view what) {
  text = trimField(text);
  if (text.size() == 7 && text[4] == '-' && allDigits(text.substr(0, 4)) && allDigits(text.substr(5, 2))) {
    const int year = std::stoi(std::string(text.substr(0, 4)));
    const int month = std::stoi(std::string(text.substr(5, 2)));
    // Digits alone are not enough: "2001-13", "2001-00" and "0000-05" fall through to the refusal.
    if (year >= 1 && month >= 1 && month <= 12) return monthKey(year, month);
  }
  fail(std::string(what) + ": \"" + std::string(text) + "\" is not a month (YYYY-MM)");
}

// The header names a series by its data file's name. Both sides are lowered before they are
// compared, so the case used in the table does not matter.
std::string seriesColumnName(SeriesId s) { return lower(seriesInfo(s).fileName); }

std::string monthText(MonthKey m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", yearOfKey(m), monthOfKey(m));
  return buf;
}

// Goes through the text once: the first line that is not blank is the header, and each later one
// must be the month right after the row before it. The first fault ends the parse, so a returned
// table has at least one row and no gaps.
MonthlyTable parseMonthlyTable(std::string_view text, std::string_view source) {
  MonthlyTable table;
  table.source = std::string(source);
  int monthColumn = 0;
  int headerFields = 0;
  bool haveHeader = false;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line end is taken whole; without this case end + 1 would wrap to 0 and
    // the loop would not finish.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    // A UTF-8 byte order mark would otherwise stick to the first column name and keep it from
    // matching.
    if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    // Blank lines are skipped after being counted, so the line numbers in messages stay those of
    // the file. A line of commas alone is not blank and fails later as a row without a month.
    if (trimField(line).empty()) continue;
    const std::vector<std::string_view> fields = splitFields(line);

    if (!haveHeader) {
      haveHeader = true;
      headerFields = static_cast<int>(fields.size());
      // Gives the column's place counted from 1, which leaves 0 to mean not found. The columns may
      // stand in any order, and names that are not asked for are ignored.
      auto find = [&](std::string_view name) {
        int found = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
          if (lower(fields[i]) != name) continue;
          if (found != 0) fail(place(source, lineNumber) + ": column \"" + std::string(name) + "\" appears twice");
          found = static_cast<int>(i) + 1;
        }
        if (found == 0) fail(place(source, lineNumber) + ": the header has no column \"" + std::string(name) + "\"");
        return found;
      };
      monthColumn = find(kMonthColumn);
      for (SeriesId s = 1; s <= kSeriesCount; ++s) table.columnOf[static_cast<std::size_t>(s - 1)] = find(seriesColumnName(s));
      continue;
    }

    const int fieldCount = static_cast<int>(fields.size());
    // Catches a comma used inside a number: under a header of 9 columns, a value typed as 1,234.50
    // makes the row 10 fields long. Checked before any field is read, since the later values would
    // sit under the wrong names.
    if (fieldCount > headerFields) {
      failAt(place(source, lineNumber) + ", column " + std::to_string(headerFields + 1) + ": the row has " +
                 std::to_string(fieldCount) + " fields and the header " + std::to_string(headerFields) +
                 "; a field too many moves the values after it to other columns",
             TableFault::LongRow, lineNumber, fields[static_cast<std::size_t>(headerFields)], fieldCount);
    }
    // A short row is refused only when a needed column lies past its end; one that merely lacks
    // extra columns at the right is accepted.
    auto field = [&](int column, std::string_view name) {
      if (column > fieldCount) {
        failAt(place(source, lineNumber, column, name) + ": missing (the row has only " + std::to_string(fieldCount) +
                   " columns)",
               TableFault::ShortRow, lineNumber, {}, fieldCount);
      }
      return fields[static_cast<std::size_t>(column - 1)];
    };
    const std::string_view monthField = field(monthColumn, kMonthColumn);
    const std::string monthPlace = place(source, lineNumber, monthColumn, kMonthColumn);
    MonthKey month = 0;
    // parseMonth knows neither line nor fault kind, so its message is kept and thrown again with
    // both. The field is fetched before the try, which lets a ShortRow fault keep its own kind.
    try {
      month = parseMonth(monthField, monthPlace);
    } catch (ImportError& error) {
      failAt(std::move(error.message), TableFault::NotAMonth, lineNumber, monthField);
    }
    if (table.rows.empty()) {
      table.firstMonth = month;
    } else {
      // After a row for 2001-12 the only month accepted is 2002-01: 2002-03 leaves a gap, while a
      // second 2001-12 is below the expected month and is refused as out of order.
      const MonthKey expected = table.lastMonth() + 1;
      if (month > expected) {
        failAt(monthPlace + ": " + monthText(month) + " follows " + monthText(expected - 1) + "; the months from " +
                   monthText(expected) + " are missing",
               TableFault::MonthOutOfStep, lineNumber, monthField);
      }
      if (month < expected) {
        failAt(monthPlace + ": " + monthText(month) + " comes after " + monthText(expected - 1) +
                   "; the months must run in order, one row each",
               TableFault::MonthOutOfStep, lineNumber, monthField);
      }
    }
    // The fields are copied because the views end with the caller's text. Their numbers are not
    // checked here, so an empty or odd value in a month that is never imported does no harm.
    MonthlyTable::Row row;
    row.line = lineNumber;
    row.fieldCount = fieldCount;
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      const std::size_t k = static_cast<std::size_t>(s - 1);
      row.fields[k] = std::string(field(table.columnOf[k], seriesColumnName(s)));
    }
    table.rows.push_back(std::move(row));
  }
  // Separates a file with nothing but blank lines from one that has a header and no rows, which
  // gets its own fault kind.
  if (!haveHeader) fail(std::string(source) + ": the file is empty");
  if (table.rows.empty()) {
    throw ImportError{std::string(source) + ": the table holds no months", TableFault::NoMonths};
  }
  return table;
}

// Gives the value as the data files will hold it, or refuses it with its line and column. `m` must
// be a month of the table; buildDataSet checks the range before it calls this.
float storedTableValue(const MonthlyTable& table, SeriesId s, MonthKey m) {
  const std::size_t k = static_cast<std::size_t>(s - 1);
  const MonthlyTable::Row& row = table.row(m);
  const std::string& text = row.fields[k];
  const std::string where = place(table.source, row.line, table.columnOf[k], seriesColumnName(s));
  if (text.empty()) fail(where + ": no value for " + monthText(m));
  double v = 0;
  // Reads the same in every locale and takes no leading plus sign. With the fixed format "1e5"
  // stops at the e, and the check that the whole text was used then refuses it, as it does
  // "12.5x"; "inf" and "nan" do parse and are left to isfinite.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v)) {
    fail(where + ": \"" + text + "\" is not a number");
  }
  // Stored as the program stores a value it reads: rounded to single precision.
  const float stored = static_cast<float>(v);
  // Tested after the rounding, so a tiny positive number that becomes 0 in single precision is
  // refused along with zero and negative ones.
  if (!(static_cast<double>(stored) > 0.0)) fail(where + ": " + text + " is not above 0");
  if (!fitsDataFile(stored)) {
    fail(where + ": " + text + " is too large for the data files (they hold values below 1000000)");
  }
  // The files keep two decimals: a value that would be written as 0.00 comes
  // back as 0, which the program takes for a missing month.
  if (storedValueText(stored) == storedValueText(0.0f)) {
    fail(where + ": " + text + " is written as 0.00 in the data files, which is not above 0");
  }
  return stored;
}

// Both ends are included. The checks on the range come first, so that each month asked of
// storedTableValue is in the table; a bad value in any series then refuses the whole set.
DataSet buildDataSet(const MonthlyTable& table, MonthKey first, MonthKey last) {
  if (monthOfKey(first) != 1) {
    fail("the first month must be a January (the first line of every data file is January of the start year), not " +
         monthText(first));
  }
  if (last < first) fail("the last month " + monthText(last) + " comes before the first month " + monthText(first));
  if (first < table.firstMonth || last > table.lastMonth()) {
    fail("the months " + monthText(first) + " to " + monthText(last) + " are not all in " + table.source +
         ", which covers " + monthText(table.firstMonth) + " to " + monthText(table.lastMonth()));
  }
  // Both ends count: 2001-01 to 2003-12 is 24047 - 24012 + 1 = 36 months.
  const int months = last - first + 1;
  if (months > kMaxImportMonths) {
    // The earliest January that keeps the range short enough.
    MonthKey earliest = last - (kMaxImportMonths - 1);
    // Rounds up to the next January, as in 2001-03 to 2002-01; rounding down would make the
    // suggested range too long again.
    if (monthOfKey(earliest) != 1) earliest = monthKey(yearOfKey(earliest) + 1, 1);
    fail("the months " + monthText(first) + " to " + monthText(last) + " are " + std::to_string(months) +
         "; the program keeps fewer than 360, so start in " + monthText(earliest) + " or later");
  }
  if (months < 3) {
    fail("the months " + monthText(first) + " to " + monthText(last) +
         " are too few: consumer prices and unemployment end two months earlier and need at least one");
  }

  DataSet data;
  data.startYear = yearOfKey(first);
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    // A series published later ends earlier: with a lag of 2 and a last month of 2001-03 it ends
    // in 2001-01, which leaves one value when the range starts there. This is why fewer than 3
    // months are refused above.
    const MonthKey end = last - seriesInfo(s).lagMonths;
    std::vector<float>& values = data.series[static_cast<std::size_t>(s - 1)];
    for (MonthKey m = first; m <= end; ++m) values.push_back(storedTableValue(table, s, m));
  }
  return data;
}

// Member 0 is the start-year file and members 1 to 8 are the series, the numbering dataFileName
// uses.
std::vector<std::pair<std::string, std::string>> dataSetFiles(const DataSet& data) {
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back(dataFileName(0), startYearFileText(data.startYear));
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    files.emplace_back(dataFileName(s), seriesFileText(data.series[static_cast<std::size_t>(s - 1)]));
  }
  return files;
}

namespace {

std::string hostError(int error) { return std::strerror(error); }

// A temporary of SP500 looks like ".SP500.tmp-Ab3xYz". createTemporary builds the name from these
// parts and isTemporaryOf recognises it by them, so leftovers under an older pattern would no
// longer be found if they changed.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::string_view kTemporaryLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryLetterCount = 6;

// A new temporary file for `name` in `folder`, made by this run alone.
int createTemporary(FileSystem& fs, const std::filesystem::path& folder, const std::string& name, unsigned mode,
                    std::string& path) {
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> letter(0, kTemporaryLetters.size() - 1);
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    for (std::size_t i = 0; i < kTemporaryLetterCount; ++i) suffix += kTemporaryLetters[letter(random)];
    path = (folder / ("." + name + std::string(kTemporaryMark) + suffix)).string();
    int fd = -1;
    // O_EXCL makes the open fail when the name exists, even as a dangling link, so no other file
    // is ever opened or cut short.
    error = fs.open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<int>(mode), fd);
    if (error == 0) return fd;
    // Only a name already taken is worth another try with new letters; a full disk or a missing
    // permission would fail the same way again.
    if (error != EEXIST) break;
  }
  fail("cannot create a file in " + folder.string() + ": " + hostError(error));
}

// Writes the bytes into a new temporary file in `folder`, synced and closed; returns
// its path. The open gives it `mode` less the user's umask.
std::string writeTemporary(FileSystem& fs, const std::filesystem::path& folder, const std::string& name,
                           const std::string& bytes, unsigned mode) {
  std::string path;
  const int fd = createTemporary(fs, folder, name, mode, path);
  int error = 0;
  // One write may take only part of the bytes; if 10 of 25 are taken, the next call starts at byte
  // 10.
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    std::size_t written = 0;
    error = fs.write(fd, std::string_view(bytes).substr(done), written);
    done += written;
  }
  // The content must be on the disk before the rename that follows, or a power cut could leave the
  // final name on an empty or partial file.
  if (error == 0) error = fs.fsync(fd);
  // Closed even after a failure so the descriptor does not leak; the earlier error is the one
  // reported.
  const int closed = fs.close(fd);
  if (error == 0) error = closed;
  if (error != 0) {
    // Removed here because the caller has not yet received the path and could not clean it up.
    fs.unlink(path);
    fail("cannot write " + (folder / name).string() + ": " + hostError(error) + "; nothing was changed");
  }
  return path;
}

// The renames are durable only once the folder itself is synced.
int syncFolder(FileSystem& fs, const std::filesystem::path& folder) {
  int fd = -1;
  int error = fs.open(folder.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd);
  if (error != 0) return error;
  error = fs.fsync(fd);
  const int closed = fs.close(fd);
  return error != 0 ? error : closed;
}

}  // namespace

// Demands the exact prefix and exactly six characters from the set: ".SP500.tmp-Ab3xY" is one too
// short and is not a match, so files that merely look similar are left out.
bool isTemporaryOf(std::string_view entry, std::string_view name) {
  std::string prefix = ".";  // built by appending: GCC 12's -O3 misreads "." + name as overlapping copies
  prefix.append(name).append(kTemporaryMark);
  if (!entry.starts_with(prefix) || entry.size() != prefix.size() + kTemporaryLetterCount) return false;
  return entry.substr(prefix.size()).find_first_not_of(kTemporaryLetters) == std::string_view::npos;
}

// Only reports and removes nothing: a name cannot show whether the program that made it is still
// running. A folder that cannot be read gives an empty list, the same as one without leftovers.
std::vector<std::filesystem::path> staleTemporaries(const std::filesystem::path& folder, std::string_view name) {
  HostFileSystem host;
  std::map<std::string, FileKind> entries;
  std::vector<std::filesystem::path> found;
  if (host.listFolder(folder.string(), entries) != 0) return found;
  for (const auto& [entry, kind] : entries) {
    if (kind == FileKind::Plain && isTemporaryOf(entry, name)) found.push_back(folder / entry);
  }
  return found;
}

void writeDataSetFiles(const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files, unsigned mode) {
  HostFileSystem host;
  writeDataSetFiles(host, folder, files, mode);
}

// Writes every file as a temporary first and renames afterwards, so a failed write leaves the old
// files as they were. There is no marker here: a rename that fails part of the way leaves the
// earlier files new and the rest old, and the message says so.
void writeDataSetFiles(FileSystem& fs, const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files, unsigned mode,
                       const std::function<void()>& beforeReplacing) {
  std::error_code ec;
  // A folder that already exists is not an error.
  std::filesystem::create_directories(folder, ec);
  if (ec) fail("cannot make the folder " + folder.string() + ": " + ec.message());

  // A name taken by a folder or a device would fail only at its rename, after the
  // files before it were replaced: refuse it before anything is written.
  for (const auto& [name, bytes] : files) {
    const std::filesystem::path target = folder / name;
    // Looks at the name itself and does not follow a link: a link is allowed, and the rename
    // replaces the link while the file it points to stays untouched.
    const std::filesystem::file_status status = std::filesystem::symlink_status(target, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_symlink(status)) {
      fail("cannot replace " + target.string() + ": it is not a plain file");
    }
  }

  std::vector<std::string> temporaries;
  // Starts at `from` because the temporaries before it have already been renamed and no longer
  // exist under these names.
  auto removeTemporaries = [&](std::size_t from) {
    for (std::size_t i = from; i < temporaries.size(); ++i) fs.unlink(temporaries[i]);
  };
  try {
    // Kept in the order of `files`, since the renames below pair the two lists by index.
    for (const auto& [name, bytes] : files) temporaries.push_back(writeTemporary(fs, folder, name, bytes, mode));
    // The last step that can still stop the replacement. It has to report failure as an
    // ImportError, the type whose handler below removes the temporaries.
    if (beforeReplacing) beforeReplacing();
  } catch (const ImportError&) {
    removeTemporaries(0);
    throw;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (const int error = fs.rename(temporaries[i], (folder / files[i].first).string())) {
      removeTemporaries(i);
      // What `beforeReplacing` changed is its caller's to tell.
      fail("cannot replace " + (folder / files[i].first).string() + ": " + hostError(error) +
           (i > 0 ? " (the files before it were replaced)" : beforeReplacing ? "" : "; nothing was changed"));
    }
  }
  if (const int error = syncFolder(fs, folder)) {
    fail("cannot sync the folder " + folder.string() + ": " + hostError(error) +
         "; the new files are in place, but a power cut now could still lose them");
  }
}

MonthlyTable readMonthlyTableFile(const std::filesystem::path& path) {
  const InputFile in = readInputFile(path);
  if (!in.ok()) fail("cannot read " + path.string() + ": " + in.error);
  return parseMonthlyTable(in.bytes, path.string());
}

void saveImportedFiles(const std::filesystem::path& folder, const DataFileSet& files) {
  HostFileSystem host;
  saveImportedFiles(host, folder, files);
}

// The lock stays with the caller, who must keep it alive for as long as it works in the folder. A
// default-constructed lock counts as Failed and is refused too.
void requireToolLock(const FolderLock& lock, const std::filesystem::path& folder) {
  if (lock.outcome() == FolderLock::Outcome::InUse) {
    fail(folder.string() + " is in use by another copy of OXBY or oxby-import; nothing was changed");
  }
  if (!lock.locked()) fail("cannot lock the folder " + folder.string() + ": " + hostError(lock.error()));
}

// Always throws. `again` is a verb that completes the message, as "import" does in "then import
// again".
void refuseUnfinishedSave(const std::filesystem::path& folder, std::string_view again) {
  fail(folder.string() + " holds an unfinished save of the program (" + std::string(kSaveSetFileName) +
       "): start oxby in that folder once to finish it, then " + std::string(again) + " again; nothing was changed");
}

// Gives the import the same all-or-nothing save the program uses and turns each SetSaveError into
// a message for the user.
void saveImportedFiles(FileSystem& host, const std::filesystem::path& folder, const DataFileSet& files) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) fail("cannot make the folder " + folder.string() + ": " + ec.message());
  // Taken after the folder is made, because the lock is on the folder itself. It is held to the
  // end of the function, so the check for a marker in the error path still sees a folder no other
  // copy is changing.
  const FolderLock lock = FolderLock::acquire(folder.string());
  requireToolLock(lock, folder);
  try {
    saveDataFileSet(host, folder.string(), files);
  } catch (const SetSaveError& error) {
    // The cases need no break because refuseUnfinishedSave and fail both throw; only Host goes on
    // to the message below.
    switch (error.kind) {
      case SetSaveError::Kind::UnfinishedSave: refuseUnfinishedSave(folder, "import");
      case SetSaveError::Kind::NotPlainFile:
        fail("cannot replace " + error.file +
             ": it is not a plain file (a link, a named pipe, a device or a folder); nothing was changed");
      case SetSaveError::Kind::NotADataFile:
      case SetSaveError::Kind::BadMarker: fail(error.file + ": not a data file of the program");
      case SetSaveError::Kind::Host: break;
    }
    // Before the marker the old files are untouched; after it the set is complete
    // and the program's next start finishes the renames.
    fail("cannot save the data files in " + folder.string() + " (" + error.file + ": " + hostError(error.error) +
         (hasUnfinishedSave(host, folder.string()) ? "); the new files are complete and oxby finishes the save at its next start"
                                                   : "); nothing was changed"));
  }
}

}  // namespace oxby
