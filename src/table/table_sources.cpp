/*
 * Turns the sources file into the text of the monthly table. readSourcesFile parses the lines into
 * pieces and fetch lines; for each piece pieceFiles picks the files, readPieceFile reads them and
 * ColumnValues::apply lays their months over those already held for that table column. The order
 * of pieces and files therefore decides which value wins. buildTable then writes one row per
 * month, while the functions that list files or fetch lines parse the sources file afresh and stop
 * before the merge. Tokens keep their column so that a fault found late still points at the word
 * that caused it.
 */
#include "table/table_sources.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "model/series_catalogue.h"
#include "table/monthly_table.h"
#include "table/downloads.h"

namespace oxby {

namespace {

// Percent and Ratio divide one source column by another and so need two; Value and MonthEnd need
// one.
enum class How { Value, MonthEnd, Percent, Ratio };

struct Token {
  std::string text;
  int column = 0;  // 1-based
};

// One parsed line of the sources file. The tokens are kept whole because the file name (index 3)
// and the source columns (from index 4) are read from them later, both to open files and to place
// messages.
struct Piece {
  int line = 0;
  SeriesId series = 1;
  MonthKey from = 0;
  std::optional<MonthKey> to;  // none: as far as the file goes
  How how = How::Value;
  std::vector<Token> tokens;  // column, months, how, file, source columns

  // Both ends of the range belong to the piece.
  bool holds(MonthKey m) const { return m >= from && (!to || m <= *to); }
  std::string monthsText() const { return monthText(from) + ".." + (to ? monthText(*to) : ""); }
};

// Columns count bytes, and a tab counts as one. For "sp500  1963-01.." the tokens start at columns
// 1 and 8.
std::vector<Token> splitTokens(const std::string& line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks at the end of a line would otherwise add an empty token and upset the token counts
    // checked later.
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    tokens.push_back({line.substr(start, i - start), static_cast<int>(start) + 1});
  }
  return tokens;
}

SeriesId seriesOfColumn(const Token& token, const std::string& file, int line) {
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    if (seriesColumnName(s) == token.text) return s;
  }
  refuseAt(file, line, token.column,
           "\"" + token.text + "\" is not a column of the table (sp500, prime, tbill, tbond, cpi, unemp, spdivm, sppem)");
}

How howOf(const Token& token, const std::string& file, int line) {
  static const std::map<std::string, How, std::less<>> kWays = {
      {"value", How::Value}, {"month-end", How::MonthEnd}, {"percent", How::Percent}, {"ratio", How::Ratio}};
  const auto found = kWays.find(token.text);
  if (found == kWays.end()) {
    refuseAt(file, line, token.column, "\"" + token.text + "\" is not a way to read (value, month-end, percent, ratio)");
  }
  return found->second;
}

void readMonths(const Token& token, const std::string& file, int line, Piece& piece) {
  const std::size_t dots = token.text.find("..");
  try {
    // Thrown only to reach the handler below, so a missing ".." and a month that does not parse
    // end in the same message, with the place in the sources file.
    if (dots == std::string::npos) throw ToolError{};
    piece.from = parseMonth(token.text.substr(0, dots), "");
    const std::string to = token.text.substr(dots + 2);
    if (!to.empty()) piece.to = parseMonth(to, "");
  } catch (const ToolError&) {
    refuseAt(file, line, token.column, "\"" + token.text + "\" is not a range of months (YYYY-MM..YYYY-MM or YYYY-MM..)");
  }
  if (piece.to && *piece.to < piece.from) refuseAt(file, line, token.column, token.text + " ends before it starts");
}

Piece readPiece(const std::vector<Token>& tokens, const std::string& file, int line) {
  if (tokens.size() < 5) {
    refuseAt(file, line, 1, "a piece needs a table column, months, a way to read, a file and its column");
  }
  Piece piece;
  piece.line = line;
  piece.tokens = tokens;
  piece.series = seriesOfColumn(tokens[0], file, line);
  readMonths(tokens[1], file, line, piece);
  piece.how = howOf(tokens[2], file, line);
  // One more than the tokens the line must have: 7 stands for six tokens with two source columns,
  // 6 for five tokens with one.
  const std::size_t wanted = piece.how == How::Percent || piece.how == How::Ratio ? 7 : 6;
  if (tokens.size() != wanted - 1) {
    // Too few tokens point at the last one present, too many at the first surplus one. A value
    // line with six tokens has wanted 6 and points at tokens[5].
    const int column = tokens.size() < wanted - 1 ? tokens.back().column : tokens[wanted - 1].column;
    refuseAt(file, line, column,
             tokens[2].text + (wanted == 7 ? " reads two columns of the file" : " reads one column of the file"));
  }
  return piece;
}

// Reads plain decimals without an exponent. Text that does not start with a number leaves the
// result at 0.
double numberOf(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  return v;
}

// A quotient as the shortest decimal text that reads back as the same double.
std::string quotientText(double v) {
  // Fixed form has no exponent, so a very large double takes 309 digits and a very small one some
  // 340 characters; the buffer has room for both.
  char buf[512];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : "";
}

// The piece's value of one month, rounded to cents; empty when it has none.
std::string pieceValue(const Piece& piece, const DownloadColumns& data, const std::vector<DownloadCell>& cells) {
  // The cells stand in the order in which the piece names its columns, so cells[0] is the dividend
  // and cells[1] the divisor.
  const DownloadCell& first = cells[0];
  std::string source = first.text;
  if (piece.how == How::Percent || piece.how == How::Ratio) {
    // A quotient needs both cells. An empty result makes apply skip the month, so a value from an
    // earlier file stays.
    if (first.text.empty() || cells[1].text.empty()) return "";
    // With cells 1.5 and 60, percent gives 100 x 1.5 / 60 = 2.5, which ends as 2.50.
    const double q = (piece.how == How::Percent ? 100.0 * numberOf(first.text) : numberOf(first.text)) /
                     numberOf(cells[1].text);
    source = quotientText(q);
  }
  if (source.empty()) return "";
  // Rounding works on the decimal text, because a double can lie just under the half: 2.675 is
  // stored slightly below itself, yet its text rounds up to 2.68.
  const std::string cents = roundedToCents(source);
  // A value such as 0.004 would enter the table as zero, so it is refused. The message quotes the
  // cell as written, or the quotient when two cells were divided.
  if (cents == "0.00") {
    refuseAt(data.file, first.line, first.column,
             (piece.how == How::Value || piece.how == How::MonthEnd ? first.text : source) + " rounds to 0.00");
  }
  return cents;
}

// A fetch line: where `oxby-import fetch` gets one download.
FetchSource readFetch(const std::vector<Token>& tokens, const std::string& file, int line) {
  if (tokens.size() < 3 || tokens.size() > 4) {
    refuseAt(file, line, 1, "a fetch line names a file and its address, and for a page that links to the file the "
                            "name the link holds");
  }
  const Token& name = tokens[1];
  // The name is later joined to a folder path, so a slash or a leading ".." could make it lead to
  // another folder.
  if (name.text.find('/') != std::string::npos || name.text.starts_with('.')) {
    refuseAt(file, line, name.column, "\"" + name.text + "\" is not a plain file name");
  }
  const Token& address = tokens[2];
  if (!address.text.starts_with("https://") && !address.text.starts_with("http://")) {
    refuseAt(file, line, address.column, "\"" + address.text + "\" is not a web address (https://...)");
  }
  FetchSource fetch;
  fetch.line = line;
  fetch.column = name.column;
  fetch.file = name.text;
  fetch.address = address.text;
  if (tokens.size() == 4) fetch.link = tokens[3].text;
  return fetch;
}

struct SourcesFile {
  std::vector<Piece> pieces;
  std::vector<FetchSource> fetches;

  bool isFetched(const std::string& name) const {
    return std::any_of(fetches.begin(), fetches.end(), [&](const FetchSource& f) { return f.file == name; });
  }
};

// Fetch lines are matched to pieces only after the whole file is read, since a fetch line may
// stand before the piece that reads its file. On return there is at least one piece, which
// buildTable relies on, and each fetch line has a piece that reads its file.
SourcesFile readSourcesFile(const std::string& file) {
  SourcesFile sources;
  BoundedLines lines(file);
  std::string text;
  while (lines.next(text)) {
    const std::vector<Token> tokens = splitTokens(text);
    // Only a # that starts the first token makes a note; further along the line it is part of an
    // ordinary field.
    if (tokens.empty() || tokens[0].text.starts_with('#')) continue;
    if (tokens[0].text == "fetch") {
      sources.fetches.push_back(readFetch(tokens, file, lines.lineNumber()));
    } else {
      sources.pieces.push_back(readPiece(tokens, file, lines.lineNumber()));
    }
  }
  if (sources.pieces.empty()) refuseAt(file, 1, 1, "the sources file names no piece");
  for (FetchSource& fetch : sources.fetches) {
    const auto reader = std::find_if(sources.pieces.begin(), sources.pieces.end(),
                                     [&](const Piece& p) { return p.tokens[3].text == fetch.file; });
    if (reader == sources.pieces.end()) refuseAt(file, fetch.line, fetch.column, "no piece reads " + fetch.file);
    for (std::size_t i = 4; i < reader->tokens.size(); ++i) fetch.columns.push_back(reader->tokens[i].text);
    fetch.monthEnd = reader->how == How::MonthEnd;
  }
  return sources;
}

// One file a piece reads: the copy beside the sources file, or a newer download.
struct PieceFile {
  std::filesystem::path path;
  std::string shown;  // in the lines that say where the months came from
  bool download = false;
};

bool isFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Compares the files themselves, not the spelling of the paths. A comparison that fails counts as
// two different files.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

// The files a piece reads, oldest first: the one beside the sources file, then a
// download of the same name in the folder of newer downloads, whose months win. A
// file that `fetch` brings and that was never fetched is no fault: the pieces
// before it give the months.
std::vector<PieceFile> pieceFiles(const Piece& piece, const SourcesFile& sources,
                                  const std::filesystem::path& sourcesPath, const std::filesystem::path& downloads) {
  const std::string& name = piece.tokens[3].text;
  const std::filesystem::path beside = sourcesPath.parent_path() / name;
  std::vector<PieceFile> files;
  if (isFile(beside)) files.push_back({beside, name, false});
  const std::filesystem::path newer = downloads / name;
  // When the folder of downloads is the folder of the sources file, or links lead to one file,
  // that file would otherwise be applied twice and be reported as a newer download.
  if (!downloads.empty() && isFile(newer) && !(isFile(beside) && sameFile(beside, newer))) {
    files.push_back({newer, newer.string(), true});
  }
  // An empty list is returned only for a file that a fetch line brings; for other names it is a
  // fault of the sources file.
  if (files.empty() && !sources.isFetched(name)) {
    refuseAt(sourcesPath.string(), piece.line, piece.tokens[3].column,
             "there is no file " + (downloads.empty() ? "" : newer.string() + " nor ") + beside.string());
  }
  return files;
}

// A column missing from the download is a fault of the line that asked for it, so the error is
// worded anew with the place of that column's name in the sources file.
DownloadColumns readPieceFile(const Piece& piece, const PieceFile& source, const std::string& sourcesFile) {
  std::vector<std::string> names;
  for (std::size_t i = 4; i < piece.tokens.size(); ++i) names.push_back(piece.tokens[i].text);
  const std::string path = source.path.string();
  try {
    return readDownloadColumns(path, path, names, piece.how == How::MonthEnd);
  } catch (const MissingDownloadColumn& missing) {
    for (std::size_t i = 4; i < piece.tokens.size(); ++i) {
      if (piece.tokens[i].text == missing.column) {
        refuseAt(sourcesFile, piece.line, piece.tokens[i].column,
                 path + " has no column \"" + missing.column + "\" (its columns after the date are " +
                     missing.columns + ")");
      }
    }
    // Reached only when the missing column is not one of the names on this piece; the error then
    // passes on as it is.
    throw;
  }
}

// The months of one table column as the files give them, each file's months
// replacing those of the files before it.
struct ColumnValues {
  struct Value {
    std::string cents;
    std::size_t file = 0;  // index into files
  };
  std::map<MonthKey, Value> months;
  struct FileApplied {
    std::string shown;
    int given = 0;    // months with a value
    int revised = 0;  // of them, months an earlier file gave another value
    std::optional<MonthKey> lastBefore;  // the column's last month before this file
    bool download = false;
  };
  std::vector<FileApplied> files;

  // Must be called oldest file first, as a later call replaces the months of earlier ones. Months
  // outside the piece's range, or without a value, leave what is held untouched.
  void apply(const Piece& piece, const PieceFile& source, const DownloadColumns& data) {
    FileApplied applied{source.shown, 0, 0, std::nullopt, source.download};
    // Taken before the loop adds months; afterwards the column's end before this file could no
    // longer be told.
    if (!months.empty()) applied.lastBefore = months.rbegin()->first;
    // The record is pushed at the end of this call, so the present size is the index it will have.
    const std::size_t index = files.size();
    for (const auto& [month, cells] : data.months) {
      if (!piece.holds(month)) continue;
      std::string cents = pieceValue(piece, data, cells);
      if (cents.empty()) continue;
      ++applied.given;
      const auto old = months.find(month);
      // Compares the rounded text: 4.10 replaced by 4.12 counts as revised, while a source change
      // that still rounds to 4.10 does not.
      if (old != months.end() && old->second.cents != cents) ++applied.revised;
      // The month passes to this file even when the value is the same, and origin relies on that
      // when it walks back over the months of the last file.
      months[month] = {std::move(cents), index};
    }
    files.push_back(std::move(applied));
  }

  // The column must hold at least one month, since the first and last entries are read unchecked;
  // buildTable skips empty columns.
  ColumnOrigin origin(SeriesId series) const {
    ColumnOrigin o;
    o.series = series;
    o.first = months.begin()->first;
    o.last = months.rbegin()->first;
    const std::size_t lastFile = months.rbegin()->second.file;
    const FileApplied& applied = files[lastFile];
    o.lastFile = applied.shown;
    o.revised = applied.revised;
    // The months at the end that the last file gave, from where it took the column
    // on past what the files before it had.
    MonthKey from = o.last;
    for (auto it = months.rbegin(); it != months.rend() && it->second.file == lastFile; ++it) from = it->first;
    // If earlier files ended at 2026-07 and the last one gave 2026-01 to 2026-10, the walk stops
    // at 2026-01 and this moves the start to 2026-08. If the last file added no month at the end,
    // the whole run it gave is kept.
    if (applied.lastBefore && *applied.lastBefore < o.last) from = std::max(from, *applied.lastBefore + 1);
    o.lastFrom = from;
    return o;
  }
};

std::vector<std::string> unusedDownloads(const std::filesystem::path& downloads, const SourcesFile& sources) {
  std::vector<std::string> notes;
  if (downloads.empty()) return notes;
  std::error_code ec;
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty listing and so no note, not an error.
  for (const auto& entry : std::filesystem::directory_iterator(downloads, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') || !entry.is_regular_file(ec)) continue;
    const bool read = std::any_of(sources.pieces.begin(), sources.pieces.end(),
                                  [&](const Piece& p) { return p.tokens[3].text == name; });
    if (!read) names.push_back(name);
  }
  if (names.empty()) return notes;
  // The order of a directory listing is unspecified; sorting keeps the note the same from run to
  // run.
  std::sort(names.begin(), names.end());
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + (downloads / name).string();
  notes.push_back("not used, as no piece of the sources file reads them: " + list);
  return notes;
}

}  // namespace

// Lists only files that exist, each with its piece's line. A file read by several pieces appears
// once for each of them.
std::vector<TableInput> tableInputFiles(const std::filesystem::path& sourcesPath,
                                        const std::filesystem::path& downloads) {
  std::vector<TableInput> inputs = {{sourcesPath, 0}};
  const SourcesFile sources = readSourcesFile(sourcesPath.string());
  for (const Piece& piece : sources.pieces) {
    for (const PieceFile& file : pieceFiles(piece, sources, sourcesPath, downloads)) {
      inputs.push_back({file.path, piece.line});
    }
  }
  return inputs;
}

std::vector<FetchSource> fetchSources(const std::filesystem::path& sourcesPath) {
  return readSourcesFile(sourcesPath.string()).fetches;
}

std::vector<TableInput> tableNamedFiles(const std::filesystem::path& sourcesPath,
                                        const std::filesystem::path& downloads) {
  const SourcesFile sources = readSourcesFile(sourcesPath.string());
  std::vector<TableInput> named = {{sourcesPath, 0}};
  // Adds the paths without looking whether the files exist, unlike pieceFiles.
  const auto name = [&](const std::string& file, int line) {
    named.push_back({sourcesPath.parent_path() / file, line});
    if (!downloads.empty()) named.push_back({downloads / file, line});
  };
  // Pieces go in before fetch lines, so a search from the front meets a file first at the line of
  // a piece that reads it.
  for (const Piece& piece : sources.pieces) name(piece.tokens[3].text, piece.line);
  for (const FetchSource& fetch : sources.fetches) name(fetch.file, fetch.line);
  return named;
}

BuiltTable buildTable(const std::filesystem::path& sourcesPath, const std::filesystem::path& downloads) {
  const std::string file = sourcesPath.string();
  const SourcesFile sources = readSourcesFile(file);

  BuiltTable built;
  std::array<ColumnValues, kSeriesCount> columns;
  // The table starts at the earliest month a range names, even if no file has a value there; its
  // end comes from the values.
  MonthKey first = sources.pieces[0].from;
  for (const Piece& piece : sources.pieces) {
    first = std::min(first, piece.from);
    // Series numbers start at 1 and the array at 0.
    ColumnValues& column = columns[static_cast<std::size_t>(piece.series - 1)];
    for (const PieceFile& source : pieceFiles(piece, sources, sourcesPath, downloads)) {
      column.apply(piece, source, readPieceFile(piece, source, file));
      // Only a newer download is worth a note here. A copy beside the sources file that gives no
      // month passes without one.
      if (source.download && column.files.back().given == 0) {
        built.notes.push_back(source.shown + " gives no month of " + seriesColumnName(piece.series) + " " +
                              piece.monthsText());
      }
    }
  }
  std::optional<MonthKey> last;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const ColumnValues& column = columns[static_cast<std::size_t>(s - 1)];
    if (column.months.empty()) continue;
    built.columns.push_back(column.origin(s));
    // The longest column sets the end of the table; shorter ones get empty fields up to there.
    last = std::max(last.value_or(column.months.rbegin()->first), column.months.rbegin()->first);
  }
  if (!last) refuseAt(file, sources.pieces[0].line, 1, "no piece has a value for any of its months");
  for (std::string& note : unusedDownloads(downloads, sources)) built.notes.push_back(std::move(note));

  std::string& out = built.text;
  out = "month";
  for (SeriesId s = 1; s <= kSeriesCount; ++s) out.append(",").append(seriesColumnName(s));
  out += "\n";
  // Each month between the two ends gets a row, and a missing value still gets its comma, so all
  // rows have as many fields as the header.
  for (MonthKey m = first; m <= *last; ++m) {
    out += monthText(m);
    // The array is in series order, the same order in which the header names were written.
    for (const ColumnValues& column : columns) {
      const auto value = column.months.find(m);
      out += "," + (value == column.months.end() ? std::string() : value->second.cents);
    }
    out += "\n";
  }
  return built;
}

std::string buildTableFromSources(const std::filesystem::path& sourcesPath,
                                  const std::filesystem::path& downloads) {
  return buildTable(sourcesPath, downloads).text;
}

std::string columnOriginLine(const ColumnOrigin& origin) {
  std::string line = seriesColumnName(origin.series) + " " + monthText(origin.first) + ".." + monthText(origin.last) +
                     ", " + monthText(origin.lastFrom) + ".. from " + origin.lastFile;
  if (origin.revised > 0) line += ", " + std::to_string(origin.revised) + " revised";
  return line;
}

}  // namespace oxby
