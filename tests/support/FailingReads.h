// The environment that makes a tool run by RunTool meet a failing drive: the
// library of FailingReads.c preloaded, reads of `sectors` ("5,9,100-1099") of
// `image` failing with EIO, and the number of failed reads written to
// `countFile` when the tool exits.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

inline std::vector<std::string> FailingReadsEnv(const std::string& library, const std::filesystem::path& image,
                                                const std::string& sectors, const std::filesystem::path& countFile) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The preloaded library comes before a sanitizer's run-time.
    return {"LD_PRELOAD=" + library, "QV_FAILING_FILE=" + image.string(), "QV_FAILING_SECTORS=" + sectors,
            "QV_FAILING_COUNT=" + countFile.string(),
            std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
}

}  // namespace qvtest
