// stairgen: writes the test data of the stairs exercise, cases 1 to 20, as the files
// .1.in, .1.out, ... .20.in, .20.out in the current directory.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "counter.hpp"

constexpr int kCases = 20;

// Large enough for ".20.out" and its NUL, with room to spare.
constexpr std::size_t kNameSize = 16;
static char infile[kNameSize];
static char outfile[kNameSize];

// Writes value and a line end to the file name, which is created or truncated. The file
// counts as written only once the close has succeeded too, since a full disk may refuse
// the data only when the buffer is flushed. A failure is reported here, on stderr.
static bool put(const char *name, long long value)
{
    FILE *fp = std::fopen(name, "w");
    bool ok = fp != nullptr && std::fprintf(fp, "%lld\n", value) >= 0;
    int err = errno;
    if (fp != nullptr && std::fclose(fp) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        (void)std::fprintf(stderr, "stairgen: cannot write %s: %s\n", name, std::strerror(err));
    }
    return ok;
}

int main()
{
    int status = 0;
    for (int k = 1; k <= kCases; ++k) {
        n = k;
        S = 0;
        (void)std::snprintf(infile, sizeof infile, ".%d.in", k);
        if (!put(infile, n)) {
            status = 1;
        }
        f(0, 0);
        (void)std::snprintf(outfile, sizeof outfile, ".%d.out", k);
        if (!put(outfile, S)) {
            status = 1;
        }
    }
    return status;
}
