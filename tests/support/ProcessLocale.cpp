// Linked into every test program. With KORVELIN_TEST_LOCALE set, the program sets the C library's
// locale from the environment before any test runs, as the framework's start-up does for the
// player: scripts/test runs the unit and gl tests a second time so under a German locale, where
// "1.5" reads as 1 to strtod and printf writes "1,5".
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

const bool processLocaleSet = [] {
    if (!std::getenv("KORVELIN_TEST_LOCALE"))
        return false;
    if (!std::setlocale(LC_ALL, "")) {
        std::fprintf(stderr, "the locale of the environment is not installed (scripts/setup makes it)\n");
        std::abort();
    }
    return true;
}();

}  // namespace
