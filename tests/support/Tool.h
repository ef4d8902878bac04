// Runs the Debian tools the tests use as image makers and oracles (mkfs.fat,
// mtools, mkntfs, mkfs.exfat, sfdisk, blkid...) from an argument vector,
// never through a shell, with their output and exit status captured.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvtest {

// The tool's full path, looked up in PATH and then the sbin and bin folders
// (mkfs and friends live in /usr/sbin, often not on a user's PATH); empty
// when it is not installed.
std::string FindTool(std::string_view name);

// "<tool> is not installed" for the first of the tools that is missing;
// empty when all are there.
std::string MissingTools(std::initializer_list<std::string_view> names);

struct ToolInput {
    std::string stdinText;         // fed to the tool's standard input
    std::vector<std::string> env;  // "NAME=value" added to (or replacing in) the environment
    // Called on the calling thread each time the error output grew, with
    // all of it so far, while the tool runs (a test that acts on what the
    // tool says).
    std::function<void(const std::string& errorOutput)> onError;
};

struct ToolRun {
    int exitCode = -1;  // -1: the tool did not start or was killed by a signal
    std::string out;
    std::string err;
    bool Ok() const { return exitCode == 0; }
    // The standard output of a run that succeeded.
    std::optional<std::string> Output() const { return Ok() ? std::optional<std::string>(out) : std::nullopt; }
    // What the failure was, for an assertion message.
    std::string Describe() const;
};

// Runs args[0] (a bare name is looked up as FindTool does) with the rest as
// its arguments and waits for it. MTOOLS_SKIP_CHECK=1 is always set, so
// mtools accept images whose geometry they would question.
ToolRun RunTool(const std::vector<std::string>& args, const ToolInput& input = {});

}  // namespace qvtest

// Skips the current test, naming the tool, when one of them is not installed.
#define QV_SKIP_WITHOUT_TOOLS(...)                                                 \
    do {                                                                           \
        if (const std::string qvMissing = ::qvtest::MissingTools({__VA_ARGS__});   \
            !qvMissing.empty())                                                    \
            GTEST_SKIP() << qvMissing;                                             \
    } while (false)
