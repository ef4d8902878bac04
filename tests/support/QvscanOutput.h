// What the tests compare of qvscan's output.
#pragma once

#include <sstream>
#include <string>

namespace qvtest {

// A deep scan's listing without its closing line of counts and speed, which
// holds the time the scan took.
inline std::string WithoutTiming(const std::string& listing) {
    std::istringstream in(listing);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find(" s (") == std::string::npos) kept += line + "\n";
    return kept;
}

}  // namespace qvtest
