// The korvelin-rc program as the build runs it: its exit status, its messages and its files.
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

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's folder;
        // remove_all clears what an earlier process with the same id left.
        dir_ = fs::temp_directory_path() / ("korvelin-rc-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& content)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // run() starts the compiler.
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }
    std::string read(const std::string& name)
    {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Runs the compiler on a script of the folder; answers its exit status.
    int run(const std::string& script)
    {
        // The quotes let the shell take paths with spaces, though not paths with a single quote.
        // Each run overwrites stderr.txt, so read it before the next one.
        const std::string cmd = std::string("'") + KORVELIN_RC_PROGRAM + "' --depfile '" + (dir_ / "out.d").string() +
                                "' -o '" + (dir_ / "out.cpp").string() + "' '" + (dir_ / script).string() + "' 2>'" +
                                (dir_ / "stderr.txt").string() + "'";
        int status = std::system(cmd.c_str());
        // An exit status is not negative, so -1 for an abnormal end cannot pass for one a test
        // expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(ProgramTest, WritesSourceAndDependencies)
{
    write("ids.h", "#define IDS_HELLO 7\n");
    write("data.bin", "data");
    write("ok.rc", "#include \"ids.h\"\nSTRINGTABLE BEGIN IDS_HELLO \"Hallo\" END\n5 BINARY \"data.bin\"\n");
    ASSERT_EQ(run("ok.rc"), 0) << read("stderr.txt");
    const std::string source = read("out.cpp");
    EXPECT_NE(source.find("KORVELIN_PROGRAM_RESOURCES(kTable);"), std::string::npos);
    // The type comes first, by its name, then the resource's number 5 with a null name.
    EXPECT_NE(source.find("{\"BINARY\", 0}, {nullptr, 5}, 0x0000, kData"), std::string::npos);
    const std::string deps = read("out.d");
    EXPECT_NE(deps.find((dir_ / "out.cpp").string() + ":"), std::string::npos);
    // The header and the data file must be listed too, or a build would not notice a change in
    // them.
    for (const char* f : {"ok.rc", "ids.h", "data.bin"})
        EXPECT_NE(deps.find((dir_ / f).string()), std::string::npos) << f;
    EXPECT_TRUE(read("stderr.txt").empty());
}

TEST_F(ProgramTest, FaultyScriptFailsWithFileAndLineAndWritesNothing)
{
    write("bad.rc", "STRINGTABLE\nBEGIN\n  1 \"open\nEND\n");
    EXPECT_EQ(run("bad.rc"), 1);
    EXPECT_EQ(read("stderr.txt"), (dir_ / "bad.rc").string() + ":3: unterminated string\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));
    // No half-written output may stay behind under the temporary name either.
    EXPECT_FALSE(fs::exists(dir_ / "out.cpp.tmp"));

    write("missing.rc", "\n\n1 IMAGE \"gone.png\"\n");
    EXPECT_EQ(run("missing.rc"), 1);
    EXPECT_EQ(read("stderr.txt"), (dir_ / "missing.rc").string() + ":3: cannot find file 'gone.png'\n");

    EXPECT_EQ(run("no-such-script.rc"), 1);
    EXPECT_NE(read("stderr.txt").find("no-such-script.rc: cannot open"), std::string::npos);
}
