// The real program, run as a user runs it: in a fresh directory, with nothing but its
// exit status, its console output and the files it leaves behind to judge it by.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "known_counts.hpp"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Exit statuses as a shell gives them.
constexpr int kCannotRun = 127;
constexpr int kKilled = 128;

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

// The forty files of a good run, name to bytes.
Files expectedFiles()
{
    Files files;
    for (size_t k = 1; k <= kKnownCounts.size(); ++k) {
        const std::string stem = "." + std::to_string(k);
        files[stem + ".in"] = std::to_string(k) + "\n";
        files[stem + ".out"] = std::to_string(kKnownCounts[k - 1]) + "\n";
    }
    return files;
}

class Stairgen : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = (fs::temp_directory_path() / "stairgen-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        root_ = name;
        work_ = root_ / "work";
        fs::create_directory(work_);
    }

    void TearDown() override { fs::remove_all(root_); }

    const fs::path &work() const { return work_; }

    // Runs the program in work() with these arguments and this standard input; its
    // console output is caught outside work(), so the directory holds only its files.
    Outcome run(const std::vector<std::string> &args = {}, const std::string &input = "") const
    {
        const fs::path in = root_ / "stdin";
        const fs::path out = root_ / "stdout";
        const fs::path err = root_ / "stderr";
        writeFile(in, input);
        std::vector<std::string> words = {STAIRGEN_PATH};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        argv.reserve(words.size() + 1);
        for (auto &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        const pid_t pid = fork();
        if (pid == 0) {
            const bool ready = chdir(work_.c_str()) == 0 && redirect(0, in, O_RDONLY) &&
                               redirect(1, out, O_WRONLY | O_CREAT | O_TRUNC) &&
                               redirect(2, err, O_WRONLY | O_CREAT | O_TRUNC);
            if (ready) {
                execv(argv[0], argv.data());
            }
            _exit(kCannotRun);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) {
            ADD_FAILURE() << "could not run " << STAIRGEN_PATH;
            return {-1, "", ""};
        }
        return {WIFEXITED(status) ? WEXITSTATUS(status) : kKilled + WTERMSIG(status), readFile(out),
                readFile(err)};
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

    long entriesInWork() const
    {
        return std::distance(fs::directory_iterator(work_), fs::directory_iterator());
    }

private:
    static bool redirect(int fd, const fs::path &path, int flags)
    {
        const int opened = open(path.c_str(), flags, 0600);
        const bool ok = opened >= 0 && dup2(opened, fd) == fd;
        if (opened >= 0 && opened != fd) {
            close(opened); // the program should inherit only fds 0, 1 and 2
        }
        return ok;
    }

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
    const Outcome r = run({"--help", "-n", "7", ".1.in"}, "5\n30\n");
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

// A file that cannot be written, how it is put in the way, and what the program says.
struct Blocked {
    const char *name;
    bool fullDevice; // a link to /dev/full, which refuses the data only at the close
    const char *message;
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
    if (b.fullDevice) {
        if (!fs::exists("/dev/full")) {
            GTEST_SKIP() << "no /dev/full here";
        }
        fs::create_symlink("/dev/full", blocked);
    } else {
        fs::create_directory(blocked);
    }

    const Outcome r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("stairgen: cannot write ") + b.name + ": " + b.message + "\n");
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
                         ::testing::Values(Blocked{".1.in", false, "Is a directory"},
                                           Blocked{".5.in", false, "Is a directory"},
                                           Blocked{".20.out", false, "Is a directory"},
                                           Blocked{".7.out", true, "No space left on device"}),
                         nameOf);

} // namespace
