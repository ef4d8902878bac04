/*
 * Turns mountinfo text into mount points and finds a path by device number. Read loads the file
 * and hands its text to Parse, which splits each line into views of that text and copies what it
 * keeps into the table. The table keeps the order of the lines, on which FindMountPath relies.
 */
#include "storage/collection/MountTable.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace {

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
std::string Unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three octal digits after the backslash; otherwise the backslash is
        // copied as it stands. For \040 the value is (0 << 6) | (4 << 3) | 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                out.push_back(static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool ParseNumber(std::string_view text, std::uint32_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be a number: empty text, a value beyond 32 bits and trailing characters,
    // as in "8x", are refused.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

MountTable MountTable::Parse(std::string_view text) {
    std::vector<MountPoint> mounts;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline empties the text, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // id parent major:minor root mount-point ...
        const auto fields = SplitFields(line);
        if (fields.size() < 5) continue;
        const std::string_view device = fields[2];
        const std::size_t colon = device.find(':');
        MountPoint m;
        if (colon == std::string_view::npos || !ParseNumber(device.substr(0, colon), m.major) ||
            !ParseNumber(device.substr(colon + 1), m.minor))
            continue;
        m.root = Unescape(fields[3]);
        m.path = Unescape(fields[4]);
        if (fields.size() > 5) m.options = std::string(fields[5]);
        // Optional fields end at a lone "-"; type, source and super options follow.
        for (std::size_t i = 6; i < fields.size(); ++i) {
            // The count of optional fields varies, so the type has no fixed index: with one such
            // field the "-" is fields[7] and the type fields[8].
            if (fields[i] != "-") continue;
            if (i + 1 < fields.size()) m.fsType = Unescape(fields[i + 1]);
            if (i + 2 < fields.size()) m.source = Unescape(fields[i + 2]);
            break;
        }
        mounts.push_back(std::move(m));
    }
    return MountTable(std::move(mounts));
}

MountTable MountTable::Read(const std::filesystem::path& procfsRoot) {
    std::ifstream in(procfsRoot / "self" / "mountinfo", std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

std::string MountTable::FindMountPath(std::uint32_t major, std::uint32_t minor) const {
    std::string whole;
    std::string part;
    // Runs through all mounts without stopping, so the last match of each kind remains; a whole
    // mount wins even over a later folder mount.
    for (const auto& m : m_mounts) {
        if (m.major != major || m.minor != minor) continue;
        (m.root == "/" ? whole : part) = m.path;
    }
    return whole.empty() ? part : whole;
}
