/*
 * Turns small text files into optional values, so that a missing or malformed file becomes
 * nullopt, or an empty map for udev, and not an error to catch. The number readers build on
 * ReadSysfsText and thus see the first line only.
 */
#include "platform/os/BlockDeviceSysfs.h"

#include <charconv>
#include <fstream>

namespace platform {

std::optional<std::string> ReadSysfsText(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    // Only bad() is tested, because getline on an empty file sets failbit, and that case must
    // return an empty text.
    if (in.bad()) return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

std::optional<std::uint64_t> ReadSysfsNumber(const std::filesystem::path& file) {
    const auto text = ReadSysfsText(file);
    if (!text) return std::nullopt;
    std::uint64_t v = 0;
    const char* end = text->data() + text->size();
    auto [p, ec] = std::from_chars(text->data(), end, v);
    // Digits must come first, but text after them is ignored: "8 kB" gives 8.
    if (ec != std::errc() || p == text->data()) return std::nullopt;
    return v;
}

std::optional<DeviceNumber> ReadDeviceNumber(const std::filesystem::path& sysfsDir) {
    const auto text = ReadSysfsText(sysfsDir / "dev");
    if (!text) return std::nullopt;
    const auto colon = text->find(':');
    if (colon == std::string::npos) return std::nullopt;
    DeviceNumber d;
    const char* b = text->data();
    auto r1 = std::from_chars(b, b + colon, d.major);
    auto r2 = std::from_chars(b + colon + 1, b + text->size(), d.minor);
    // The major number must reach right up to the colon, while the minor needs just one leading
    // digit.
    if (r1.ec != std::errc() || r1.ptr != b + colon || r2.ec != std::errc() || r2.ptr == b + colon + 1)
        return std::nullopt;
    return d;
}

std::map<std::string, std::string> ReadUdevProperties(const std::filesystem::path& udevRoot, DeviceNumber dev) {
    std::map<std::string, std::string> props;
    std::ifstream in(udevRoot / "data" / ("b" + std::to_string(dev.major) + ":" + std::to_string(dev.minor)));
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line[0] != 'E' || line[1] != ':') continue;
        // The first = ends the key, so E:K=a=b stores a=b under K; a repeated key keeps its last
        // value.
        const auto eq = line.find('=', 2);
        if (eq == std::string::npos) continue;
        props[line.substr(2, eq - 2)] = line.substr(eq + 1);
    }
    return props;
}

}  // namespace platform
