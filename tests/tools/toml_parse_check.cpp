// The TOML parser with its own checks on, as the fuzz build has them, for
// the tests that compare the scanner with it. It reads texts from standard
// input, each as its length in decimal, a line end and its bytes, and for
// each writes 'A' when the parser accepts it or 'R' when it refuses it. A
// text that breaks one of the parser's assumptions ends the process there.
#undef NDEBUG

#include <stdio.h>

#include <string>

#include <toml++/toml.h>

int main() {
    size_t length = 0;
    while (scanf("%zu", &length) == 1 && getchar() == '\n') {
        std::string text(length, '\0');
        if (fread(text.data(), 1, length, stdin) != length) return 2;
        char verdict = 'A';
        try {
            const toml::table table = toml::parse(text);
        } catch (const toml::parse_error&) {
            verdict = 'R';
        }
        putchar(verdict);
        fflush(stdout);
    }
    return 0;
}
