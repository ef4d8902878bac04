/*
 * Runs command lines one after another in a temporary folder and returns one resulting file,
 * stopping at the first step that fails.
 */
#include "tests/carving/SampleBuilder.h"

#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace qvtest {

std::vector<std::uint8_t> MakeWithTools(const ToolSteps& steps, const std::string& output, std::string& error) {
    TempDir dir("qvsample");
    for (const std::vector<std::string>& step : steps) {
        std::vector<std::string> args;
        for (std::string a : step) {
            // Only the first '@' counts and text before it stays, so "of=@a.img" becomes "of=" and
            // the file's full path.
            if (const auto at = a.find('@'); at != std::string::npos)
                a = a.substr(0, at) + (dir / a.substr(at + 1)).string();
            args.push_back(std::move(a));
        }
        const ToolRun result = RunTool(args);
        if (!result.Ok()) {
            error = result.Describe();
            return {};
        }
    }
    std::vector<std::uint8_t> bytes = ReadFileBytes(dir / output);
    if (bytes.empty()) error = "no " + output + " was written";
    return bytes;
}

}  // namespace qvtest
