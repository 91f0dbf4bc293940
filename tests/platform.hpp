// What the end-to-end tests need from the system and what differs by platform: how the
// program is started, the line end that text mode writes, the error a file in the way
// gives, and the version that a program file carries. Each platform has its half:
// platform_posix.cpp and platform_windows.cpp.
#ifndef STAIRGEN_TESTS_PLATFORM_HPP
#define STAIRGEN_TESTS_PLATFORM_HPP

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What a file opened in text mode holds for each "\n" written to it.
extern const char *const kTextLineEnd;

// The errno with which opening a directory for writing fails.
extern const int kDirectoryInTheWayError;

// Where a started program's standard input, output and error go.
struct Streams {
    std::filesystem::path in;
    std::filesystem::path out;
    std::filesystem::path err;
};

// Runs program with these arguments in the directory dir and waits for it. Returns its exit
// status, or -1 when it could not be started.
int runProgram(const std::string &program, const std::vector<std::string> &args,
               const std::filesystem::path &dir, const Streams &streams);

// The text under this name (FileVersion, ProductName, ...) in the version resource of the
// program file, or nothing where the system's program files carry no such resource.
std::optional<std::string> versionResource(const std::string &program, const char *name);

#endif
