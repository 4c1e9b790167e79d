#include "console/format_string.h"

#include <cmath>
#include <utility>

#include "console/number_text.h"
#include "console/run_time_error.h"

namespace oxby {

namespace {

enum class FieldKind {
  kNone,       // no field: the end of the format text
  kNumber,     // a run of "#" with at most one "."
  kWholeText,  // "&"
  kFixedText,  // a backslash, blanks and a backslash
};

struct Field {
  FieldKind kind = FieldKind::kNone;
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the field's last character
  std::size_t integerPositions = 0;
  std::size_t fractionPositions = 0;
  bool hasPoint = false;

  std::size_t width() const { return end - begin; }
};

// The field that starts at `p`, or kind kNone when the character there is literal.
Field fieldAt(const std::string& t, std::size_t p) {
  const char c = t[p];
  if (c == '#' || (c == '.' && p + 1 < t.size() && t[p + 1] == '#')) {
    Field f{FieldKind::kNumber, p, p};
    std::size_t i = p;
    for (; i < t.size(); ++i) {
      if (t[i] == '#') {
        ++(f.hasPoint ? f.fractionPositions : f.integerPositions);
      } else if (t[i] == '.' && !f.hasPoint) {
        f.hasPoint = true;
      } else {
        break;  // a second point ends the field
      }
    }
    f.end = i;
    return f;
  }
  if (c == '&') return {FieldKind::kWholeText, p, p + 1};
  if (c == '\\') {
    std::size_t i = p + 1;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i < t.size() && t[i] == '\\') return {FieldKind::kFixedText, p, i + 1};
  }
  return {FieldKind::kNone, p, p};
}

// Copies the literal text from `from` to the next field onto `piece`, resolving "_"
// escapes, and returns that field (kind kNone at the end of the text).
Field copyLiteralText(const std::string& t, std::size_t from, std::string& piece) {
  std::size_t i = from;
  while (i < t.size()) {
    if (t[i] == '_' && i + 1 < t.size()) {
      piece += t[i + 1];
      i += 2;
      continue;
    }
    const Field f = fieldAt(t, i);
    if (f.kind != FieldKind::kNone) return f;
    piece += t[i++];
  }
  return {FieldKind::kNone, t.size(), t.size()};
}

// A number too wide for its field is still shown, in full, behind a percent sign.
std::string overflowForm(double v) {
  std::string plain = plainNumberText(v);
  if (!plain.empty() && plain.front() == ' ') plain.erase(0, 1);
  return "%" + plain;
}

// Rounds the digits the plain format shows (not the binary value) to the field's
// decimals, halves away from zero, so a report agrees with the figure printed plain.
std::string numberField(double v, const Field& f) {
  if (!std::isfinite(v)) return overflowForm(v);
  const PlainDigits p = plainDigitsOf(v);
  const auto count = static_cast<long>(p.digits.size());
  std::string integerDigits;
  std::string fractionDigits;
  if (p.pointAt <= 0) {
    fractionDigits = std::string(static_cast<std::size_t>(-p.pointAt), '0') + p.digits;
  } else if (p.pointAt >= count) {
    integerDigits = p.digits + std::string(static_cast<std::size_t>(p.pointAt - count), '0');
  } else {
    integerDigits = p.digits.substr(0, static_cast<std::size_t>(p.pointAt));
    fractionDigits = p.digits.substr(static_cast<std::size_t>(p.pointAt));
  }

  const std::size_t decimals = f.fractionPositions;
  if (fractionDigits.size() > decimals) {
    const bool roundUp = fractionDigits[decimals] >= '5';
    fractionDigits.resize(decimals);
    if (roundUp) {
      std::string all = integerDigits + fractionDigits;
      std::size_t j = all.size();
      bool carry = true;
      while (carry && j > 0) {
        --j;
        if (all[j] == '9') {
          all[j] = '0';
        } else {
          ++all[j];
          carry = false;
        }
      }
      if (carry) all.insert(all.begin(), '1');
      integerDigits = all.substr(0, all.size() - decimals);
      fractionDigits = all.substr(all.size() - decimals);
    }
  } else {
    fractionDigits.append(decimals - fractionDigits.size(), '0');
  }
  const std::size_t firstNonZero = integerDigits.find_first_not_of('0');
  integerDigits.erase(0, firstNonZero == std::string::npos ? integerDigits.size() : firstNonZero);

  if (integerDigits.size() > f.integerPositions) return overflowForm(v);
  std::string body = v < 0 ? "-" : "";
  body += integerDigits.empty() && f.integerPositions > 0 ? "0" : integerDigits;
  if (f.fractionPositions > 0) body += "." + fractionDigits;
  if (body.size() > f.width()) return overflowForm(v);
  return std::string(f.width() - body.size(), ' ') + body;
}

std::string fixedTextField(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

}  // namespace

FormatString::FormatString(std::string text) : text_(std::move(text)) {}

std::string FormatString::formatNumber(double v) { return formatItem(FormatItem{v}); }

std::string FormatString::formatText(std::string_view text) { return formatItem(FormatItem{std::string(text)}); }

std::string FormatString::formatItem(const FormatItem& item) {
  const double* number = std::get_if<double>(&item);
  const std::string* text = std::get_if<std::string>(&item);
  std::string piece;
  const Field field = copyLiteralText(text_, position_, piece);
  switch (field.kind) {
    case FieldKind::kNone:
      // Nothing to lay the item out in: show it plain after the text, never lose it.
      piece += number ? plainNumberText(*number) : *text;
      position_ = 0;
      return piece;
    case FieldKind::kNumber:
      if (!number) throw RunTimeError{kErrWrongItemKind, kLocTextAtNumericField};
      piece += numberField(*number, field);
      break;
    case FieldKind::kWholeText:
      if (!text) throw RunTimeError{kErrWrongItemKind, kLocNumberAtTextField};
      piece += *text;
      break;
    case FieldKind::kFixedText:
      if (!text) throw RunTimeError{kErrWrongItemKind, kLocNumberAtTextField};
      piece += fixedTextField(*text, field.width());
      break;
  }
  const Field next = copyLiteralText(text_, field.end, piece);
  position_ = next.kind == FieldKind::kNone ? 0 : next.begin;
  return piece;
}

std::vector<std::string> formatPieces(std::string_view format, const std::vector<FormatItem>& items) {
  FormatString f{std::string(format)};
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const FormatItem& item : items) out.push_back(f.formatItem(item));
  return out;
}

std::string formatLine(std::string_view format, const std::vector<FormatItem>& items) {
  std::string line;
  for (const std::string& piece : formatPieces(format, items)) line += piece;
  return line;
}

}  // namespace oxby
