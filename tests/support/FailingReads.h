// The environment that makes a tool run by RunTool meet a failing drive: the
// library of FailingReads.c preloaded, reads of `sectors` ("5,9,100-1099") of
// `image` failing with EIO, and the number of failed reads written to
// `countFile` when the tool exits. A disk that stops answering is asked again
// as often as always, without the pauses.
#pragma once

#include "storage/CDiskDevice.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

inline std::vector<std::string> FailingReadsEnv(const std::string& library, const std::filesystem::path& image,
                                                const std::string& sectors, const std::filesystem::path& countFile) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string pauses;
    for (std::size_t i = 0; i < CDiskDevice::DefaultAskAgainPauses().size(); ++i) pauses += i ? ",0" : "0";
    // The preloaded library comes before a sanitizer's run-time.
    return {"LD_PRELOAD=" + library, "QV_FAILING_FILE=" + image.string(), "QV_FAILING_SECTORS=" + sectors,
            "QV_FAILING_COUNT=" + countFile.string(), "QUARVELTON_ASK_AGAIN_MS=" + pauses,
            std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
}

}  // namespace qvtest
