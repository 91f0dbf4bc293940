/*
 * Runs a program for the end-to-end tests with CreateProcessW and reads version texts out of a
 * program file. The arguments travel as one command line, so each is quoted to survive being split
 * again. The standard streams are opened in the parent as inheritable handles, passed on at the
 * start and closed here before the wait.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>
#include <vector>

#include "platform.hpp"

namespace fs = std::filesystem;

const char *const kTextLineEnd = "\r\n";
const int kDirectoryInTheWayError = EACCES;

namespace {

// One argument as the C runtime's parser of a command line will split it out again:
// quoted when it must be, with backslashes doubled only where a quote follows them.
std::wstring quoted(const std::wstring &arg)
{
    // An empty argument needs its quotes too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring out = L"\"";
    std::wstring::size_type slashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // One backslash before a quote becomes 2 * 1 + 1 = 3: a pair that reads back as one
        // backslash, and a third that makes the quote literal. Before other characters the count
        // stays as it was.
        out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    // The closing quote follows these, so they are doubled to keep it from being read as a literal
    // one.
    out.append(2 * slashes, L'\\');
    out += L'"';
    return out;
}

HANDLE openInheritable(const fs::path &path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

int runProgram(const std::string &program, const std::vector<std::string> &args,
               const fs::path &dir, const Streams &streams)
{
    // With no application name given to CreateProcessW, the first word of the command line selects
    // the program, so a path with spaces has to be quoted.
    std::wstring command = quoted(fs::path(program).make_preferred().wstring());
    for (const auto &arg : args) {
        command += L' ' + quoted(fs::path(arg).wstring());
    }
    const HANDLE handles[] = {openInheritable(streams.in, GENERIC_READ, OPEN_EXISTING),
                              openInheritable(streams.out, GENERIC_WRITE, CREATE_ALWAYS),
                              openInheritable(streams.err, GENERIC_WRITE, CREATE_ALWAYS)};
    bool opened = true;
    for (const HANDLE handle : handles) {
        opened = opened && handle != INVALID_HANDLE_VALUE;
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write to the command line, hence the mutable buffer. The TRUE lets the
    // child inherit the stream handles.
    const bool started = opened && CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                                  0, nullptr, dir.c_str(), &startup, &process) != 0;
    // Reached whether or not the start succeeded, and skips the handles that never opened.
    for (const HANDLE handle : handles) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    if (!started) {
        return -1;
    }
    DWORD code = 0;
    // The wait comes first because a process that is still running has no final exit code.
    const bool ended = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.hProcess, &code) != 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended ? static_cast<int>(code) : -1;
}

std::optional<std::string> versionResource(const std::string &program, const char *name)
{
    const std::wstring path = fs::path(program).make_preferred().wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<char> info(size);
    if (size == 0 || GetFileVersionInfoW(path.c_str(), 0, size, info.data()) == 0) {
        // An empty text, not nullopt: the caller skips its version test on nullopt, while this
        // makes its comparisons fail.
        return "";
    }
    // The strings of US English in Unicode, the one language that the resource has.
    const std::wstring key = L"\\StringFileInfo\\040904B0\\" + fs::path(name).wstring();
    // Will point into info, which must stay alive until the text is copied.
    void *value = nullptr;
    UINT length = 0;
    // Ruling out a zero length keeps length - 1 below from wrapping around.
    if (VerQueryValueW(info.data(), key.c_str(), &value, &length) == 0 || length == 0) {
        return "";
    }
    // length counts the terminating NUL.
    return fs::path(std::wstring(static_cast<const wchar_t *>(value), length - 1)).string();
}
