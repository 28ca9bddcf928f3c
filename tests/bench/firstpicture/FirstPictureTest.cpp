// The first-picture program as a user runs it, in a child process: a thread it needs that the
// system refuses (the kernel's reaper, the engine's device thread) is named as the cause, with a
// failure status and no picture; a thread it can do without leaves the picture as it is.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr char kCube[] = R"(#VRML V2.0 utf8
Shape {
  appearance Appearance { material Material { diffuseColor 0.8 0.3 0.2 } }
  geometry IndexedFaceSet {
    coord Coordinate { point [ -1 -1 -1, 1 -1 -1, 1 1 -1, -1 1 -1, -1 -1 1, 1 -1 1, 1 1 1, -1 1 1 ] }
    coordIndex [ 0 3 2 1 -1, 4 5 6 7 -1, 0 1 5 4 -1, 1 2 6 5 -1, 2 3 7 6 -1, 3 0 4 7 -1 ]
  }
}
)";

constexpr char kRefusedLine[] = "refused thread start\n";
constexpr char kEngineMessage[] = "korvelin-firstpicture: the 3D engine cannot start: out of memory\n";

class FirstPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("korvelin-firstpicture-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "cube.wrl") << kCube;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Runs the program on the cube with the refusedStart-th thread start of its own refused (0:
    // none); its exit status (-1 for a signal), with its standard error in error.
    int run(int refusedStart, std::string& error)
    {
        fs::remove(dir_ / "cube.png");
        // Leaks are the in-process tests' to find; the sanitizer's runtime comes after the
        // preloaded library, and leaves the run's thread-local blocks unscanned.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string command = std::string("ASAN_OPTIONS='") + (asan ? asan : "") +
                              ":detect_leaks=0:verify_asan_link_order=0:intercept_tls_get_addr=0'";
        if (refusedStart > 0)
            command += " KORVELIN_REFUSED_THREAD_START=" + std::to_string(refusedStart) +
                       " LD_PRELOAD='" KORVELIN_REFUSED_THREAD_START_LIBRARY "'";
        command += " '" KORVELIN_FIRSTPICTURE_PROGRAM "' '" + (dir_ / "cube.wrl").string() + "' '" +
                   (dir_ / "cube.png").string() + "' 64 48 2>'" + (dir_ / "error.txt").string() + "'";
        const int status = std::system(command.c_str());
        error = read(dir_ / "error.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

TEST_F(FirstPicture, AThreadItCannotDoWithoutIsNamedAndNoPictureIsWritten)
{
    std::string error;
    ASSERT_EQ(0, run(0, error)) << error;
    const std::string picture = read(dir_ / "cube.png");
    ASSERT_FALSE(picture.empty());

    // The program's own thread starts refused one at a time, until a run asks for no more.
    int engineRefusals = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 20) << "a run refused each time";
        const int status = run(n, error);
        if (error.find(kRefusedLine) == std::string::npos) {
            EXPECT_EQ(0, status) << error;
            break;
        }
        SCOPED_TRACE("thread start " + std::to_string(n) + " refused: " + error);
        EXPECT_EQ(std::string::npos, error.find("Sanitizer"));
        EXPECT_EQ(std::string::npos, error.find("cannot load"));
        EXPECT_EQ(std::string::npos, error.find("cannot write"));
        if (error.find(kEngineMessage) != std::string::npos) {
            ++engineRefusals;
            EXPECT_EQ(1, status);
            EXPECT_FALSE(fs::exists(dir_ / "cube.png"));
        } else {
            EXPECT_EQ(0, status);
            EXPECT_EQ(picture, read(dir_ / "cube.png")) << "the picture with every thread";
        }
    }
    EXPECT_GE(engineRefusals, 2) << "the kernel's reaper and the engine's device thread";
}

}  // namespace
