/*
 * Runs a program for the end-to-end tests by fork and exec. The child changes directory and
 * redirects its standard streams before the exec, while the parent waits and folds an exit or a
 * death by signal into one number.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform.hpp"

namespace fs = std::filesystem;

const char *const kTextLineEnd = "\n";
const int kDirectoryInTheWayError = EISDIR;

namespace {

// Exit statuses as a shell gives them.
constexpr int kCannotRun = 127;
constexpr int kKilled = 128;

bool redirect(int fd, const fs::path &path, int flags)
{
    const int opened = open(path.c_str(), flags, 0600);
    const bool ok = opened >= 0 && dup2(opened, fd) == fd;
    // When opened is already fd, dup2 changes nothing and a close would lose the stream.
    if (opened >= 0 && opened != fd) {
        close(opened); // the program should inherit only fds 0, 1 and 2
    }
    return ok;
}

} // namespace

int runProgram(const std::string &program, const std::vector<std::string> &args,
               const fs::path &dir, const Streams &streams)
{
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into words, which must not change from here until the exec.
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (auto &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // chdir goes first, so relative stream paths are taken from dir.
        const bool ready = chdir(dir.c_str()) == 0 && redirect(0, streams.in, O_RDONLY) &&
                           redirect(1, streams.out, O_WRONLY | O_CREAT | O_TRUNC) &&
                           redirect(2, streams.err, O_WRONLY | O_CREAT | O_TRUNC);
        if (ready) {
            execv(argv[0], argv.data());
        }
        // _exit leaves the stdio buffers copied from the parent unflushed and runs no exit
        // handlers.
        _exit(kCannotRun);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    // Signal 9 gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : kKilled + WTERMSIG(status);
}

std::optional<std::string> versionResource(const std::string & /*program*/, const char * /*name*/)
{
    return std::nullopt; // ELF programs have no version resource
}
