// The TOML scanner against the parser it guards: on generated texts, valid
// and broken, the parser must refuse every text the scanner stops in, and a
// character other than ASCII put where the scanner says "Text" must be read
// by the parser as part of a string or comment.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "platform/sim/machine/toml_scan.h"

namespace {

using sim::ScanToml;
using sim::TomlPlace;

// A character the parser reads safely anywhere (it is no blank to it).
constexpr std::string_view kForeign = "\u4E00";

struct Outcome {
    bool ok;
    int64_t line;
    int64_t column;
    bool operator==(const Outcome&) const = default;
};

// The parser's outcome on a text whose structure the scanner followed to
// the end: the only texts the program gives it.
Outcome Parse(const std::string& text) {
    try {
        const toml::table table = toml::parse(text);
        return {true, 0, 0};
    } catch (const toml::parse_error& error) {
        return {false, error.source().begin.line, error.source().begin.column};
    }
}

enum class Verdict : char { Accepted = 'A', Refused = 'R', Broke = 'B' };

// What the parser makes of each text, asked in a process of its own with its
// own checks on (tests/tools/toml_parse_check.cpp): the toml++ release we
// build with is not safe on every broken text, so a text that breaks one of
// its assumptions ends that process, and the next one goes on after it.
std::vector<Verdict> ParserVerdicts(const std::vector<std::string>& texts) {
    std::vector<Verdict> verdicts;
    while (verdicts.size() < texts.size()) {
        char name[] = "/tmp/kobal-toml-texts-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        FILE* batch = fdopen(fd, "wb");
        for (size_t i = verdicts.size(); i < texts.size(); ++i) {
            fprintf(batch, "%zu\n", texts[i].size());
            fwrite(texts[i].data(), 1, texts[i].size(), batch);
        }
        fclose(batch);
        const std::string command = std::string(TOML_PARSE_CHECK) + " <" + name + " 2>/dev/null";
        FILE* answers = popen(command.c_str(), "r");
        for (int c; (c = fgetc(answers)) == 'A' || c == 'R';) verdicts.push_back(Verdict(c));
        pclose(answers);
        unlink(name);
        if (verdicts.size() < texts.size()) verdicts.push_back(Verdict::Broke);
    }
    return verdicts;
}

class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    std::string Document() {
        std::string text;
        const int lines = Pick(1, 8);
        for (int i = 0; i < lines; ++i) text += Line() + (Pick(0, 4) == 0 ? "\r\n" : "\n");
        return text;
    }

    // A valid document, then some bytes changed to the ones TOML's structure
    // turns on.
    std::string Broken() {
        std::string text = Document();
        static constexpr std::string_view kBytes = "\"'[]{}=,.#\\\n\r \t+-:0aeE_";
        for (int edits = Pick(1, 3); edits > 0 && !text.empty(); --edits) {
            const size_t at = static_cast<size_t>(Pick(0, static_cast<int>(text.size()) - 1));
            const char byte = kBytes[static_cast<size_t>(Pick(0, kBytes.size() - 1))];
            switch (Pick(0, 2)) {
            case 0: text.insert(at, 1, byte); break;
            case 1: text.erase(at, 1); break;
            default: text[at] = byte; break;
            }
        }
        return text;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    int Pick(int low, size_t high) { return Pick(low, static_cast<int>(high)); }
    template <size_t N>
    std::string OneOf(const char* const (&choices)[N]) {
        return choices[Pick(0, N - 1)];
    }
    std::string Blank() { return OneOf({"", " ", "\t", "  "}); }

    std::string SimpleKey() {
        return OneOf({"a", "b1", "x-y", "_", "Z9", "\"k\"", "'k'", "\"\"", "\"a.b\"", "\"\\u0041\"",
                      "'#'", "12"});
    }
    std::string Key() {
        std::string key = SimpleKey() + Blank();
        for (int parts = Pick(0, 2); parts > 0; --parts)
            key.append(".").append(Blank()).append(SimpleKey());
        return key;
    }

    std::string Value(int depth) {
        switch (Pick(0, depth > 2 ? 2 : 4)) {
        case 0:
            return OneOf({"1", "+1", "-0", "0x1F", "0o7", "0b1", "1_000", "1.5", "1e5", "-2.5E-3",
                          "inf", "-nan", "true", "false", "1979-05-27", "07:32:00",
                          "1979-05-27T07:32:00Z", "1979-05-27 07:32:00.5",
                          "1979-05-27t07:32:00-08:00"});
        case 1:
            return OneOf({"\"\"", "\"a b\"", "\"\\t\\\"\\\\\\u00E9\\U0001F600\"", "\"'#[\"",
                          "'C:\\\\x'", "''", "'\"'", "\"\\b\\f\\n\\r\""});
        case 2:
            return OneOf({"\"\"\"\"\"\"", "\"\"\"\na\n\"\"\"", "\"\"\"a \\\n   b\"\"\"",
                          "\"\"\"a\\  \n\n  \\\n b\"\"\"", "\"\"\"a\"\"\"\"", "\"\"\"a\"\"\"\"\"",
                          "\"\"\"\"a\"\"\"", "'''\nx\\y'''", "'''a''''", "'''a'''''",
                          "\"\"\"#=[\"\"\"", "\"\"\"a\r\nb\"\"\""});
        case 3: {
            std::string array = "[";
            for (int items = Pick(0, 3), i = 0; i < items; ++i) {
                array += OneOf({"", " ", "\n", " # c\n", "\r\n"}) + Value(depth + 1) +
                         OneOf({"", " ", "\n", " # c]\n"});
                if (i + 1 < items || Pick(0, 1) == 0) array += ",";
            }
            return array + OneOf({"", " ", "\n"}) + "]";
        }
        default: {
            std::string table = "{" + Blank();
            for (int items = Pick(0, 2), i = 0; i < items; ++i) {
                if (i > 0) table += "," + Blank();
                table += Key() + "=" + Blank() + Value(depth + 1) + Blank();
            }
            return table + "}";
        }
        }
    }

    std::string Line() {
        const std::string comment =
            Pick(0, 2) == 0 ? Blank() + OneOf({"#", "# a \"x\" '", "#\t#"}) : "";
        switch (Pick(0, 5)) {
        case 0: return Blank() + comment;
        case 1: return Blank() + "[" + Blank() + Key() + "]" + comment;
        case 2: return "[[" + Blank() + Key() + "]]" + comment;
        default: return Blank() + Key() + "=" + Blank() + Value(0) + comment;
        }
    }

    std::mt19937 random_;
};

std::string With(const std::string& text, size_t at, std::string_view character) {
    return text.substr(0, at) + std::string(character) + text.substr(at);
}

}  // namespace

TEST(TomlScan, AgreesWithTheParserOnGeneratedTexts) {
    Generator generator(12);
    int followed = 0;
    std::vector<std::string> refused;
    for (int round = 0; round < 1500; ++round) {
        const std::string text = round % 2 == 0 ? generator.Document() : generator.Broken();
        std::vector<TomlPlace> places;
        const sim::TomlScan scan = ScanToml(text, &places);
        if (scan.stop != std::string::npos) {
            refused.push_back(text);
            continue;
        }
        ++followed;
        // In a string or comment the parser takes the character as it takes
        // an 'x'.
        for (size_t at = 0; at <= text.size(); ++at) {
            if (places[at] != TomlPlace::Text) continue;
            const std::string foreign = With(text, at, kForeign);
            ASSERT_EQ(ScanToml(foreign).stop, std::string::npos) << "at " << at << " of:\n" << text;
            ASSERT_EQ(Parse(foreign), Parse(With(text, at, "x"))) << "at " << at << " of:\n"
                                                                  << text;
        }
    }
    const std::vector<Verdict> verdicts = ParserVerdicts(refused);
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_NE(verdicts[i], Verdict::Accepted) << refused[i];
    // Both kinds were generated in numbers.
    EXPECT_GT(followed, 500);
    EXPECT_GT(refused.size(), 300u);
}

TEST(TomlScan, StopsWhereTheParserWouldGoWrong) {
    struct Case {
        std::string text;
        size_t stop;  // npos: the end was reached
        bool tooDeep;
    };
    std::string dotted = "a";
    for (int i = 0; i < 64; ++i) dotted += ".a";  // 65 parts
    const Case cases[] = {
        // A value ends before '{' or '[': a quote after it starts no string.
        {"e=+{'\xD2\x89", 3, false},
        {"e=1{'\xD2\x89", 3, false},
        {"a=1e5['\xD2\x89'", 5, false},
        {"a=12:00:00{'\xD2\x89", 10, false},
        {"e=+=\"\xD2\x89", 3, false},
        // A character other than ASCII outside strings, and right after a
        // backslash (or line-ending backslash) in a multi-line string.
        {"a\xC3\xA9=1", 1, false},
        {"a=\"\"\"\\\xC3\xA9\"\"\"", 6, false},
        {"a=\"\"\"\\ \n \t\xC3\xA9\"\"\"", 10, false},
        {"a=\"\"\"\\\n\nx\xC3\xA9\"\"\"", std::string::npos, false},
        // Strings and comments hold it.
        {"\xEF\xBB\xBF# \xC3\xA9\n'\xC3\xA9'={x.\"\xC3\xA9\"='\xC3\xA9'}\n", std::string::npos,
         false},
        // A blank and a digit after a date start a time, which must go on
        // to its end; so must one after 'T' or 't'. The parser took each of
        // these for granted, and asserted.
        {"a=4324-04-01 2", 14, false},
        {"a=4324-04-01 12", 15, false},
        {"a=1979-05-27 07:32:00", std::string::npos, false},
        {"a = 1970-06-27t:", 15, false},
        {"date = 1970-06-27T:", 18, false},
        {"[drives.C.label]\ndate = 1970-06-27T:\n", 35, false},
        {"a=1979-05-27 # a date", std::string::npos, false},
        // Table headers without a key.
        {"[=]", 1, false},
        {"[.a]", 1, false},
        // Nesting.
        {dotted + "=1", dotted.size() - 1, true},
        {"[" + dotted + "]", dotted.size(), true},
        {"a=" + std::string(65, '['), 66, true},
        {"a=" + std::string(63, '[') + std::string(63, ']'), std::string::npos, false},
    };
    for (const Case& c : cases) {
        const sim::TomlScan scan = ScanToml(c.text);
        EXPECT_EQ(scan.stop, c.stop) << c.text;
        EXPECT_EQ(scan.tooDeep, c.tooDeep) << c.text;
    }
}

namespace {

// Values of every form TOML has for booleans, numbers, dates and times, each
// whole and inside its range, from a seed.
class ValueForms {
public:
    explicit ValueForms(unsigned seed) : random_(seed) {}

    std::string Any() {
        switch (Pick(0, 7)) {
        case 0: return Date();
        case 1: return Time();
        case 2: return Date() + OneOf({"T", "t", " "}) + Time() + Offset();
        case 3: return Decimal(true);
        case 4: return Prefixed();
        case 5: return Float();
        case 6: return OneOf({"true", "false", "inf", "+inf", "-inf", "nan", "+nan", "-nan"});
        default:
            return OneOf({"9223372036854775807", "-9223372036854775808", "0x7FFFFFFFFFFFFFFF",
                          "0o777777777777777777777", "0b" + std::string(63, '1'), "1e308",
                          "-1.7976931348623157e308", "1e-400", "0", "-0", "+0", "0.0", "-0e0",
                          "2000-02-29", "1900-02-28", "23:59:59.999999999", "0000-01-01"});
        }
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::string OneOf(std::initializer_list<std::string> choices) {
        return *(choices.begin() + Pick(0, static_cast<int>(choices.size()) - 1));
    }
    std::string Number(int value, int digits) {
        std::string text = std::to_string(value);
        return std::string(static_cast<size_t>(digits) - std::min(text.size(), size_t(digits)),
                           '0') +
               text;
    }
    // Digits of `alphabet`, `count` of them, sometimes with underscores
    // between; the first is not 0 when `leading` says so.
    std::string Run(std::string_view alphabet, int count, bool leading) {
        std::string run;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && Pick(0, 3) == 0) run += '_';
            run += alphabet[static_cast<size_t>(
                Pick(i == 0 && leading ? 1 : 0, static_cast<int>(alphabet.size()) - 1))];
        }
        return run;
    }
    std::string Date() {
        const int year = Pick(0, 9999), month = Pick(1, 12);
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        const int days = month == 2                                              ? 28 + leap
                         : month == 4 || month == 6 || month == 9 || month == 11 ? 30
                                                                                 : 31;
        return Number(year, 4) + "-" + Number(month, 2) + "-" + Number(Pick(1, days), 2);
    }
    std::string Time() {
        std::string time =
            Number(Pick(0, 23), 2) + ":" + Number(Pick(0, 59), 2) + ":" + Number(Pick(0, 59), 2);
        if (Pick(0, 1) == 0) time += "." + Run("0123456789", Pick(1, 12), false);
        std::erase(time, '_');
        return time;
    }
    std::string Offset() {
        switch (Pick(0, 3)) {
        case 0: return "";
        case 1: return OneOf({"Z", "z"});
        default: return OneOf({"+", "-"}) + Number(Pick(0, 23), 2) + ":" + Number(Pick(0, 59), 2);
        }
    }
    std::string Sign() { return OneOf({"", "", "+", "-"}); }
    std::string Decimal(bool sign) {
        const std::string digits = Pick(0, 4) == 0 ? "0" : Run("0123456789", Pick(1, 18), true);
        return (sign ? Sign() : "") + digits;
    }
    std::string Prefixed() {
        switch (Pick(0, 2)) {
        case 0: return "0x" + Run("0123456789abcdefABCDEF", Pick(1, 15), false);
        case 1: return "0o" + Run("01234567", Pick(1, 20), false);
        default: return "0b" + Run("01", Pick(1, 62), false);
        }
    }
    std::string Float() {
        std::string number = Decimal(true);
        const bool fraction = Pick(0, 2) != 0;
        if (fraction) number += "." + Run("0123456789", Pick(1, 8), false);
        if (!fraction || Pick(0, 1) == 0)
            number += OneOf({"e", "E"}) + Sign() + Run("0123456789", Pick(1, 3), false);
        return number;
    }

    std::mt19937 random_;
};

// The places a value may stand in a document, before the value and after it.
struct Setting {
    const char* before;
    const char* after;
};
constexpr Setting kSettings[] = {
    {"a = ", "\n"},     {"a = ", ""},         {"a=[", "]"},          {"a = [ ", " , 1 ]\n"},
    {"a = {b = ", "}"}, {"a = ", " # c\r\n"}, {"[t]\nb.c = ", "\n"},
};

}  // namespace

// Every value form, key and table header, and every place one can stop
// short or be followed by a byte that may or may not continue it (a
// separator, a sign, a letter of another form): a text the scanner follows
// to its end must be accepted by the parser with its own checks on, and one
// it refuses must not be.
TEST(TomlScan, FollowsEveryFormAsTheParserReadsIt) {
    static constexpr const char* kNext[] = {
        "",    ":",  ".",  "T",   "t",   " ",  "Z",  "z",   "+",  "-",        "_",   "e",
        "E",   "0",  "9",  "x",   "o",   "b",  "a",  "n",   "i",  ",",        "]",   "}",
        "#",   "\n", "\r", " 1",  " 12", "t:", "T:", " 1:", ".5", "_1",       "e+1", "\t",
        "'x'", "{",  "[",  ":00", "Z1",  "+1", "z:", "-01", "f",  "\xC3\xA9",
    };
    ValueForms forms(7);
    std::vector<std::string> texts;
    std::vector<bool> followed;
    size_t setting = 0;
    for (int round = 0; round < 90; ++round) {
        const std::string value = forms.Any();
        for (size_t cut = 1; cut <= value.size(); ++cut) {
            for (const char* next : kNext) {
                const Setting& place = kSettings[setting++ % std::size(kSettings)];
                const std::string text = place.before + value.substr(0, cut) + next + place.after;
                const sim::TomlScan scan = ScanToml(text);
                if (scan.tooLong) continue;  // a limit of the scanner's own
                texts.push_back(text);
                followed.push_back(scan.stop == std::string::npos);
            }
        }
    }
    // Keys and table headers the same way, on a line of their own.
    static constexpr const char* kKeyLines[] = {
        "a = 1",    "a.b.c = 1", "a . \"b c\" . 'd' = 1",
        "\"\" = 1", "1.2 = 3",   "-_ = 1",
        "[a]",      "[ a . b ]", "[\"a\".'b']",
        "[[a]]",    "[[ a.b ]]", "x = {a.b = 1, c = 2}",
    };
    for (const char* line : kKeyLines) {
        const std::string whole = line;
        for (size_t cut = 0; cut <= whole.size(); ++cut) {
            for (const char* next : kNext) {
                for (const char* end : {"\n", "\n[z]\n"}) {
                    const std::string text = whole.substr(0, cut) + next + end;
                    texts.push_back(text);
                    followed.push_back(ScanToml(text).stop == std::string::npos);
                }
            }
        }
    }
    const std::vector<Verdict> verdicts = ParserVerdicts(texts);
    size_t passed = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        passed += followed[i];
        if (followed[i])
            EXPECT_EQ(verdicts[i], Verdict::Accepted) << texts[i];
        else
            EXPECT_NE(verdicts[i], Verdict::Accepted) << texts[i];
    }
    EXPECT_GT(passed, texts.size() / 10);
}
