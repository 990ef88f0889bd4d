// Test helpers: finding the shared processor test vectors (skipping a test
// cleanly when they are absent), the source and build folders, and running a
// child process with its output captured.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace vt {

// The project's source folder (VANTOR_SOURCE_DIR, else the working folder).
std::string source_dir();
// The build folder (VANTOR_BINARY_DIR, else empty).
std::string binary_dir();
// ../shared/testdata/<sub> relative to the source folder, or "" when absent.
std::string testdata_dir(const std::string& sub);
// Reads a whole file; false when it cannot be read.
bool read_file(const std::string& path, std::vector<uint8_t>& out);
// Reads a gzip-compressed file whole; false when it cannot be read.
bool read_gz_file(const std::string& path, std::vector<uint8_t>& out);

// A fresh folder under /tmp, removed with its contents when it goes out of
// scope.
struct TempDir {
    std::string path;   // empty when it could not be made
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A whole file as text ("" when it cannot be read), and a file written
// whole (a failure is reported to the running test).
std::string slurp(const std::string& path);
void spit(const std::string& path, const std::string& text);

struct RunResult {
    int status = -1;      // exit status, or 128 + signal
    std::string out, err;
};
// Runs argv[0] with the arguments and environment additions (NAME=value);
// stdin is /dev/null.
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// Runs fn in a forked child and returns what it returned (0-255), or 128 +
// the signal that ended it: SIGALRM after timeout_s seconds means it hung.
// With fail_writes the child cannot grow any file (RLIMIT_FSIZE 0 with
// SIGXFSZ ignored, so writes fail as on a full disk).
int in_child(const std::function<int()>& fn, int timeout_s, bool fail_writes = false);

}  // namespace vt

// Skips the current test when the shared test vectors are absent.
#define VT_REQUIRE_TESTDATA(dirvar, sub)                                              \
    std::string dirvar = vt::testdata_dir(sub);                                      \
    if (dirvar.empty()) GTEST_SKIP() << "../shared/testdata/" << (sub)                \
                                     << " not found: processor test vectors skipped"
