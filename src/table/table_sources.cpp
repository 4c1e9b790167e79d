#include "table/table_sources.h"

#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "model/series_catalogue.h"
#include "table/csv_import.h"
#include "table/downloads.h"

namespace oxby {

namespace {

enum class How { Value, MonthEnd, Percent, Ratio };

struct Token {
  std::string text;
  int column = 0;  // 1-based
};

struct Piece {
  int line = 0;
  SeriesId series = 1;
  MonthKey from = 0;
  std::optional<MonthKey> to;  // none: as far as the file goes
  How how = How::Value;
  std::vector<Token> tokens;  // column, months, how, file, source columns

  bool holds(MonthKey m) const { return m >= from && (!to || m <= *to); }
  std::string monthsText() const { return monthText(from) + ".." + (to ? monthText(*to) : ""); }
};

std::vector<Token> splitTokens(const std::string& line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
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
    if (dots == std::string::npos) throw ImportError{};
    piece.from = parseMonth(token.text.substr(0, dots), "");
    const std::string to = token.text.substr(dots + 2);
    if (!to.empty()) piece.to = parseMonth(to, "");
  } catch (const ImportError&) {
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
  const std::size_t wanted = piece.how == How::Percent || piece.how == How::Ratio ? 7 : 6;
  if (tokens.size() != wanted - 1) {
    const int column = tokens.size() < wanted - 1 ? tokens.back().column : tokens[wanted - 1].column;
    refuseAt(file, line, column,
             tokens[2].text + (wanted == 7 ? " reads two columns of the file" : " reads one column of the file"));
  }
  return piece;
}

void refuseOverlaps(const std::vector<Piece>& pieces, const std::string& file) {
  for (std::size_t j = 0; j < pieces.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      const Piece& a = pieces[i];
      const Piece& b = pieces[j];
      if (a.series != b.series) continue;
      const MonthKey start = std::max(a.from, b.from);
      if (a.holds(start) && b.holds(start)) {
        refuseAt(file, b.line, b.tokens[1].column,
                 seriesColumnName(b.series) + " " + b.monthsText() + " overlaps line " + std::to_string(a.line) + " (" +
                     a.monthsText() + ") in " + monthText(start));
      }
    }
  }
}

double numberOf(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  return v;
}

// A quotient as the shortest decimal text that reads back as the same double.
std::string quotientText(double v) {
  char buf[512];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : "";
}

// The piece's value of one month, rounded to cents; empty when it has none.
std::string pieceValue(const Piece& piece, const DownloadColumns& data, const std::vector<DownloadCell>& cells) {
  const DownloadCell& first = cells[0];
  std::string source = first.text;
  if (piece.how == How::Percent || piece.how == How::Ratio) {
    if (first.text.empty() || cells[1].text.empty()) return "";
    const double q = (piece.how == How::Percent ? 100.0 * numberOf(first.text) : numberOf(first.text)) /
                     numberOf(cells[1].text);
    source = quotientText(q);
  }
  if (source.empty()) return "";
  const std::string cents = roundedToCents(source);
  if (cents == "0.00") {
    refuseAt(data.file, first.line, first.column,
             (piece.how == How::Value || piece.how == How::MonthEnd ? first.text : source) + " rounds to 0.00");
  }
  return cents;
}

// Where the piece's download is read from: the folder of newer downloads when it
// holds the file, else beside the sources file.
std::filesystem::path pieceFilePath(const Piece& piece, const std::filesystem::path& sourcesPath,
                                    const std::filesystem::path& downloads) {
  const std::string& name = piece.tokens[3].text;
  std::error_code ec;
  if (!downloads.empty() && std::filesystem::exists(downloads / name, ec)) return downloads / name;
  return sourcesPath.parent_path() / name;
}

DownloadColumns readPieceFile(const Piece& piece, const std::filesystem::path& sourcesPath,
                              const std::filesystem::path& downloads) {
  const std::string file = sourcesPath.string();
  const Token& fileToken = piece.tokens[3];
  const std::filesystem::path path = pieceFilePath(piece, sourcesPath, downloads);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    refuseAt(file, piece.line, fileToken.column,
             "there is no file " + (downloads.empty() ? "" : (downloads / fileToken.text).string() + " nor ") +
                 path.string());
  }
  std::vector<std::string> names;
  for (std::size_t i = 4; i < piece.tokens.size(); ++i) names.push_back(piece.tokens[i].text);
  try {
    return readDownloadColumns(path.string(), path.string(), names, piece.how == How::MonthEnd);
  } catch (const MissingDownloadColumn& missing) {
    for (std::size_t i = 4; i < piece.tokens.size(); ++i) {
      if (piece.tokens[i].text == missing.column) {
        refuseAt(file, piece.line, piece.tokens[i].column, path.string() + " has no column \"" + missing.column + "\"");
      }
    }
    throw;
  }
}

std::vector<Piece> readPieces(const std::string& file) {
  std::vector<Piece> pieces;
  BoundedLines lines(file);
  std::string text;
  while (lines.next(text)) {
    const std::vector<Token> tokens = splitTokens(text);
    if (tokens.empty() || tokens[0].text.starts_with('#')) continue;
    pieces.push_back(readPiece(tokens, file, lines.lineNumber()));
  }
  if (pieces.empty()) refuseAt(file, 1, 1, "the sources file names no piece");
  refuseOverlaps(pieces, file);
  return pieces;
}

}  // namespace

std::vector<TableInput> tableInputFiles(const std::filesystem::path& sourcesPath,
                                        const std::filesystem::path& downloads) {
  std::vector<TableInput> inputs = {{sourcesPath, 0}};
  for (const Piece& piece : readPieces(sourcesPath.string())) {
    inputs.push_back({pieceFilePath(piece, sourcesPath, downloads), piece.line});
  }
  return inputs;
}

std::vector<TableInput> tableNamedFiles(const std::filesystem::path& sourcesPath,
                                        const std::filesystem::path& downloads) {
  std::vector<TableInput> named = {{sourcesPath, 0}};
  for (const Piece& piece : readPieces(sourcesPath.string())) {
    named.push_back({sourcesPath.parent_path() / piece.tokens[3].text, piece.line});
    if (!downloads.empty()) named.push_back({downloads / piece.tokens[3].text, piece.line});
  }
  return named;
}

std::string buildTableFromSources(const std::filesystem::path& sourcesPath,
                                  const std::filesystem::path& downloads) {
  const std::string file = sourcesPath.string();
  const std::vector<Piece> pieces = readPieces(file);

  std::map<MonthKey, std::array<std::string, kSeriesCount>> values;
  MonthKey first = pieces[0].from;
  for (const Piece& piece : pieces) {
    first = std::min(first, piece.from);
    const DownloadColumns data = readPieceFile(piece, sourcesPath, downloads);
    for (const auto& [month, cells] : data.months) {
      if (!piece.holds(month)) continue;
      std::string cents = pieceValue(piece, data, cells);
      if (!cents.empty()) values[month][static_cast<std::size_t>(piece.series - 1)] = std::move(cents);
    }
  }
  if (values.empty()) refuseAt(file, pieces[0].line, 1, "no piece has a value for any of its months");

  std::string out = "month";
  for (SeriesId s = 1; s <= kSeriesCount; ++s) out.append(",").append(seriesColumnName(s));
  out += "\n";
  const std::array<std::string, kSeriesCount> none{};
  for (MonthKey m = first; m <= values.rbegin()->first; ++m) {
    const auto row = values.find(m);
    const auto& fields = row == values.end() ? none : row->second;
    out += monthText(m);
    for (const std::string& field : fields) out += "," + field;
    out += "\n";
  }
  return out;
}

}  // namespace oxby
