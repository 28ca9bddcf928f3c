// Where tests find their fixtures.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testdata {

// Small fixtures kept with the tests.
inline std::filesystem::path local(const std::string& rel)
{
    return std::filesystem::path(KORVELIN_TEST_DATA) / rel;
}

// Real third-party files beside the repository; may be absent (tests then skip).
inline std::filesystem::path shared(const std::string& rel)
{
    const char* env = std::getenv("KORVELIN_TESTDATA");
    return std::filesystem::path(env && *env ? env : KORVELIN_SHARED_TESTDATA) / rel;
}

}  // namespace testdata

#define KORVELIN_REQUIRE_SHARED(path)                                                  \
    do {                                                                               \
        if (!std::filesystem::exists(path))                                            \
            GTEST_SKIP() << "shared test data not found: " << (path).string();         \
    } while (0)
