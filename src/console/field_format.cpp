// The field line (the template scan, the text fields and the literal text
// between the fields) and the items: an item's kind picks its digits and
// how many a plain number shows.
#include "console/field_format.h"

#include "console/console.h"
#include "console/field_format_digits.h"

// A "." belongs to a numeric field only when a "#" follows it; otherwise it
// is literal text after the field. A text item given to PlainNumberText is a
// wrong kind: error 13.

namespace {

enum class PendingField : uint8_t { None, Numeric, Text };

struct FieldLineState {
    FieldTemplate fieldTemplate;
    size_t position;  // where the next scan starts
    PendingField pending;
    NumericField numeric;
    size_t textWidth;
};
FieldLineState FieldLine{};

constexpr char kSpaces[] = "                                ";

void WriteSpaces(size_t count) {
    constexpr size_t kChunk = sizeof kSpaces - 1;
    while (count > 0) {
        size_t n = count < kChunk ? count : kChunk;
        WriteChars(std::string_view(kSpaces, n));
        count -= n;
    }
}

void WriteTemplateBytes(size_t from, size_t to) {
    if (to > from) WriteChars(std::string_view(FieldLine.fieldTemplate.data() + from, to - from));
}

[[noreturn]] void FieldError(int errorNumber, std::string_view operation) {
    ReportFatalError(errorNumber, "FIELDS", operation);
}

// Takes the numeric field that starts at `start` (a "#").
size_t TakeNumericField(size_t start) {
    const FieldTemplate& t = FieldLine.fieldTemplate;
    size_t end = start;
    size_t integerPositions = 0;
    bool separators = false;
    while (end < t.size() && (t[end] == '#' || t[end] == ',')) {
        separators = separators || t[end] == ',';
        ++integerPositions;
        ++end;
    }
    size_t decimals = 0;
    if (end + 1 < t.size() && t[end] == '.' && t[end + 1] == '#') {
        ++end;
        while (end < t.size() && t[end] == '#') {
            ++decimals;
            ++end;
        }
    }
    size_t positions = integerPositions + (decimals > 0 ? 1 + decimals : 0);
    if (positions > kMaxNumericField) FieldError(5, "PutFieldItem");
    FieldLine.pending = PendingField::Numeric;
    FieldLine.numeric = {static_cast<uint8_t>(integerPositions), separators,
                         static_cast<uint8_t>(decimals)};
    return end;
}

// Writes literal text from the scan position up to the next field, which it
// makes pending, or up to the end of the template.
void ScanTemplate() {
    const FieldTemplate& t = FieldLine.fieldTemplate;
    size_t literalStart = FieldLine.position;
    for (size_t i = FieldLine.position; i < t.size(); ++i) {
        if (t[i] == '#') {
            WriteTemplateBytes(literalStart, i);
            FieldLine.position = TakeNumericField(i);
            return;
        }
        if (t[i] == '\\') {
            size_t close = i + 1;
            while (close < t.size() && t[close] == ' ') ++close;
            if (close < t.size() && t[close] == '\\') {
                WriteTemplateBytes(literalStart, i);
                FieldLine.pending = PendingField::Text;
                FieldLine.textWidth = close - i + 1;
                FieldLine.position = close + 1;
                return;
            }
        }
    }
    WriteTemplateBytes(literalStart, t.size());
    FieldLine.position = t.size();
    FieldLine.pending = PendingField::None;
}

void WriteTextField(std::string_view text, size_t width) {
    size_t shown = text.size() < width ? text.size() : width;
    if (shown > 0) WriteChars(std::string_view(text.data(), shown));
    WriteSpaces(width - shown);
}

DecimalDigits DigitsOfNumber(const FieldItem& item) {
    switch (item.kind) {
    case FieldItem::Kind::Integer: return DigitsOfInteger(item.integer);
    case FieldItem::Kind::Single: return DigitsOfDouble(Widen(item.single));
    case FieldItem::Kind::Double: return DigitsOfDouble(item.real);
    case FieldItem::Kind::Text: break;
    }
    return DigitsOfInteger(0);
}

}  // namespace

// ---- Interfaces -------------------------------------------------------------

void BeginFieldLine(FieldTemplate fieldTemplate) {
    FieldLine = {};
    FieldLine.fieldTemplate = fieldTemplate;
}

void PutFieldItem(const FieldItem& item) {
    if (FieldLine.pending == PendingField::None) {
        FieldLine.position = 0;
        ScanTemplate();
        if (FieldLine.pending == PendingField::None) FieldError(5, "PutFieldItem");
    }
    const bool isText = item.kind == FieldItem::Kind::Text;
    if (isText != (FieldLine.pending == PendingField::Text)) FieldError(13, "PutFieldItem");
    if (isText)
        WriteTextField(item.text, FieldLine.textWidth);
    else
        WriteChars(RenderNumericField(DigitsOfNumber(item), FieldLine.numeric).View());
    FieldLine.pending = PendingField::None;
    ScanTemplate();
}

void PutFieldItem(std::string_view text) { PutFieldItem(FieldItem::Of(text)); }
void PutFieldItem(int32_t integer) { PutFieldItem(FieldItem::Of(integer)); }
void PutFieldItem(Single single) { PutFieldItem(FieldItem::Of(single)); }
void PutFieldItem(Double real) { PutFieldItem(FieldItem::Of(real)); }

void EndFieldLine(bool lineEnd) {
    FieldLine = {};
    if (lineEnd) EndLine();
}

void ResetFieldFormatter() { FieldLine = {}; }

PlainNumber PlainNumberText(const FieldItem& number) {
    if (number.kind == FieldItem::Kind::Text) FieldError(13, "PlainNumberText");
    DecimalDigits value = DigitsOfNumber(number);
    int limit = 16;
    if (number.kind == FieldItem::Kind::Single) {
        RoundDigits(value, 7);
        limit = 7;
    } else if (number.kind == FieldItem::Kind::Integer) {
        limit = 10;
    }
    PlainNumber result;
    result.length =
        static_cast<uint8_t>(RenderPlainNumber(value, limit, result.bytes, sizeof result.bytes));
    return result;
}
