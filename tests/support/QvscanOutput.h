// What the tests compare of qvscan's output.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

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

// One file or folder row of a quick or deep listing: its path, size and state.
struct ListingRow {
    std::string path;
    std::int64_t size = -1;
    std::string state;
};

// The rows of a listing in order, without its lines of notes and counts
// (those start with "# "; a deleted file's name may start with "#").
inline std::vector<ListingRow> ListingRows(const std::string& listing) {
    std::vector<ListingRow> rows;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.starts_with("# ")) continue;
        std::istringstream fields(line);
        ListingRow row;
        std::string size;
        std::getline(fields, row.path, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, row.state, '\t');
        try {
            row.size = std::stoll(size);
        } catch (...) {
            row.size = -1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace qvtest
