// The TOML scanner against the parser it guards: on generated texts, valid
// and broken, the parser must refuse every text the scanner stops in, and a
// character other than ASCII put where the scanner says "Text" must be read
// by the parser as part of a string or comment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "platform/sim/toml_scan.h"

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

// Whether the parser accepts a text the scanner refused. The toml++ release
// we build with is not safe on every broken text (it asserts, or in a
// release build assumes, what such a text breaks), so it reads the text in a
// child process: one that does not end normally has not accepted it.
bool AcceptedInAChild(const std::string& text) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        try {
            const toml::table table = toml::parse(text);
            _exit(0);
        } catch (const toml::parse_error&) {
            _exit(1);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    int followed = 0, refused = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string text = round % 2 == 0 ? generator.Document() : generator.Broken();
        std::vector<TomlPlace> places;
        const sim::TomlScan scan = ScanToml(text, &places);
        if (scan.stop != std::string::npos) {
            ++refused;
            ASSERT_FALSE(AcceptedInAChild(text)) << text;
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
    // Both kinds were generated in numbers.
    EXPECT_GT(followed, 500);
    EXPECT_GT(refused, 300);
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
        // A blank after a date starts a time only before two digits and ':'.
        {"a=4324-04-00 2", 13, false},
        {"a=4324-04-00 12", 13, false},
        {"a=1979-05-27 07:32:00", std::string::npos, false},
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
