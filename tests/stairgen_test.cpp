// The real program, run as a user runs it: in a fresh directory, with nothing but its
// exit status, its console output and the files it leaves behind to judge it by.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "known_counts.hpp"
#include "platform.hpp"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The name of case k's file with this ending, such as .7.in.
std::string caseFile(size_t k, const char *ending)
{
    return "." + std::to_string(k) + ending;
}

// The forty names in the order the program writes them: .1.in, .1.out, .2.in, ...
std::vector<std::string> namesInOrder()
{
    std::vector<std::string> names;
    for (size_t k = 1; k <= kKnownCounts.size(); ++k) {
        names.push_back(caseFile(k, ".in"));
        names.push_back(caseFile(k, ".out"));
    }
    return names;
}

// The forty files of a good run, name to bytes, each one line in text mode.
Files expectedFiles()
{
    Files files;
    for (size_t k = 1; k <= kKnownCounts.size(); ++k) {
        files[caseFile(k, ".in")] = std::to_string(k) + kTextLineEnd;
        files[caseFile(k, ".out")] = std::to_string(kKnownCounts[k - 1]) + kTextLineEnd;
    }
    return files;
}

// The program under test: the one that the environment variable STAIRGEN names, such as an
// installed one, or else the one just built. It runs in a directory of its own, so a
// relative name is taken from here first.
std::string program()
{
    const char *named = std::getenv("STAIRGEN");
    return named != nullptr && *named != '\0' ? fs::absolute(named).string() : STAIRGEN_PATH;
}

std::string cannotWrite(const std::string &name, int error)
{
    return "stairgen: cannot write " + name + ": " + std::strerror(error) + kTextLineEnd;
}

class Stairgen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A directory of this test's own, made anew: create_directory returns false for one
        // that exists already.
        std::random_device seed;
        std::mt19937_64 numbers(seed());
        do {
            root_ = fs::temp_directory_path() / ("stairgen-test-" + std::to_string(numbers()));
        } while (!fs::create_directory(root_));
        work_ = root_ / "work";
        fs::create_directory(work_);
    }

    void TearDown() override { fs::remove_all(root_); }

    const fs::path &work() const { return work_; }

    // Runs the program in work() with these arguments and this standard input; its
    // console output is caught outside work(), so the directory holds only its files.
    Outcome run(const std::vector<std::string> &args = {}, const std::string &input = "") const
    {
        const Streams streams = {root_ / "stdin", root_ / "stdout", root_ / "stderr"};
        writeFile(streams.in, input);
        const std::string path = program();
        const int status = runProgram(path, args, work_, streams);
        if (status < 0) {
            ADD_FAILURE() << "could not run " << path;
            return {status, "", ""};
        }
        return {status, readFile(streams.out), readFile(streams.err)};
    }

    // The regular files in work(), name to bytes; links and directories are left out.
    Files filesInWork() const
    {
        Files files;
        for (const auto &entry : fs::directory_iterator(work_)) {
            if (entry.is_regular_file() && !entry.is_symlink()) {
                files[entry.path().filename().string()] = readFile(entry.path());
            }
        }
        return files;
    }

    std::ptrdiff_t entriesInWork() const
    {
        return std::distance(fs::directory_iterator(work_), fs::directory_iterator());
    }

private:
    fs::path root_;
    fs::path work_;
};

TEST_F(Stairgen, WritesTheFortyFilesSilently)
{
    const Outcome r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(filesInWork(), expectedFiles());
    EXPECT_EQ(entriesInWork(), 40);
}

TEST_F(Stairgen, ArgumentsAndStandardInputMakeNoDifference)
{
    const Outcome r = run({"--help", "-n", "7", ".1.in", "two words"}, "5\n30\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(filesInWork(), expectedFiles());
}

TEST_F(Stairgen, OverwritesExistingFilesLongerOnesToo)
{
    for (const auto &file : expectedFiles()) {
        writeFile(work() / file.first, "123456789012345678901234567890\nleft over\n");
    }
    const Outcome r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(filesInWork(), expectedFiles());
}

// With every name taken, each attempt shows on stderr, so the messages give the order in
// which the program goes through the files.
TEST_F(Stairgen, GoesThroughTheFilesCaseByCase)
{
    std::string expected;
    for (const auto &name : namesInOrder()) {
        fs::create_directory(work() / name);
        expected += cannotWrite(name, kDirectoryInTheWayError);
    }
    const Outcome r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, expected);
}

// Where program files carry a version resource, as on Windows, it names the project's
// version and the product.
TEST(StairgenFile, CarriesTheProjectVersion)
{
    const std::string path = program();
    if (!versionResource(path, "FileVersion")) {
        GTEST_SKIP() << "this system's program files carry no version resource";
    }
    EXPECT_EQ(versionResource(path, "FileVersion"), STAIRGEN_VERSION);
    EXPECT_EQ(versionResource(path, "ProductVersion"), STAIRGEN_VERSION);
    EXPECT_EQ(versionResource(path, "ProductName"), "stairgen");
}

// A file that cannot be written, and how it is put in the way.
struct Blocked {
    const char *name;
    bool fullDevice; // a link to /dev/full, which refuses the data only at the close
};

void PrintTo(const Blocked &b, std::ostream *os)
{
    *os << b.name << (b.fullDevice ? " on /dev/full" : " as a directory");
}

class StairgenBlocked : public Stairgen, public ::testing::WithParamInterface<Blocked> {};

TEST_P(StairgenBlocked, IsReportedAndTheRestWritten)
{
    const Blocked &b = GetParam();
    const fs::path blocked = work() / b.name;
    int error = kDirectoryInTheWayError;
    if (b.fullDevice) {
        if (!fs::exists("/dev/full")) {
            GTEST_SKIP() << "no /dev/full on this system";
        }
        fs::create_symlink("/dev/full", blocked);
        error = ENOSPC;
    } else {
        fs::create_directory(blocked);
    }

    const Outcome r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, cannotWrite(b.name, error));
    Files expected = expectedFiles();
    expected.erase(b.name);
    EXPECT_EQ(filesInWork(), expected);
    EXPECT_EQ(entriesInWork(), 40);
}

// A test name such as Directory_5_in.
std::string nameOf(const ::testing::TestParamInfo<Blocked> &info)
{
    std::string name = info.param.fullDevice ? "FullDevice" : "Directory";
    for (const char c : std::string(info.param.name)) {
        name += c == '.' ? '_' : c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, StairgenBlocked,
                         ::testing::Values(Blocked{".1.in", false}, Blocked{".5.in", false},
                                           Blocked{".20.out", false}, Blocked{".7.out", true}),
                         nameOf);

} // namespace
