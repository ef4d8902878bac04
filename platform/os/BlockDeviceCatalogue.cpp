/*
 * Builds the numbered list of disks, either from the image paths in an environment variable or
 * from the folders under the sysfs block directory. ListDisks picks the source on each call, and
 * FindDisk takes one entry out of a fresh list. System names are filtered by IsWholeDiskName,
 * sorted with NaturalNameLess and only then numbered, while images keep the order they were
 * written in. Nothing is cached, so an index holds only while the source stays the same.
 */
#include "platform/os/BlockDeviceCatalogue.h"

#include "platform/os/BlockDeviceSysfs.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllLetters(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// nvme<ctrl>n<ns>, without the hidden multipath paths (nvme0c0n1).
bool IsNvmeNamespace(std::string_view name) {
    if (!StartsWith(name, "nvme")) return false;
    const auto rest = name.substr(4);
    // The first n after the prefix must part two runs of digits: nvme0n1 gives 0 and 1, while
    // nvme0c0n1 leaves 0c0 on the left and fails.
    const auto n = rest.find('n');
    return n != std::string_view::npos && AllDigits(rest.substr(0, n)) && AllDigits(rest.substr(n + 1));
}

bool IsWholeDiskName(std::string_view name, const std::filesystem::path& sysfsDir) {
    if (IsNvmeNamespace(name)) return true;
    // mmcblk0 but not its boot areas (mmcblk0boot0) or replay block (mmcblk0rpmb).
    if (StartsWith(name, "mmcblk")) return AllDigits(name.substr(6));
    if (StartsWith(name, "loop")) {
        if (!AllDigits(name.substr(4))) return false;
        // A loop device counts only with a file attached; an unreadable and an empty backing_file
        // are both taken as none.
        const auto backing = ReadSysfsText(sysfsDir / "loop" / "backing_file");
        return backing && !backing->empty();
    }
    // Requiring letters alone after the prefix keeps partitions out: sda passes, sda1 leaves a1
    // and fails.
    for (std::string_view prefix : {"sd", "vd", "xvd", "hd"})
        if (StartsWith(name, prefix)) return AllLetters(name.substr(prefix.size()));
    return false;
}

}  // namespace

bool NaturalNameLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            auto da = a.substr(i, ie - i), db = b.substr(j, je - j);
            while (da.size() > 1 && da[0] == '0') da.remove_prefix(1);
            while (db.size() > 1 && db[0] == '0') db.remove_prefix(1);
            // With leading zeros gone the longer run is the larger number, and runs of equal
            // length order as text, so nothing is converted and long runs cannot overflow. For
            // nvme2n1 and nvme10n1, 2 is shorter than 10 and sorts first.
            if (da.size() != db.size()) return da.size() < db.size();
            if (da != db) return da < db;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one name is used up here. The one with less left sorts first, and a tie gives
    // false, as std::sort needs.
    return a.size() - i < b.size() - j;
}

std::vector<BlockDeviceEntry> ListSystemDisks(const BlockDeviceRoots& roots) {
    std::vector<BlockDeviceEntry> disks;
    std::error_code ec;
    const auto blockDir = roots.sysfs / "block";
    // Passing ec makes a block folder that cannot be opened yield an empty list instead of an
    // exception.
    for (const auto& item : std::filesystem::directory_iterator(blockDir, ec)) {
        const std::string name = item.path().filename().string();
        if (!IsWholeDiskName(name, item.path())) continue;
        BlockDeviceEntry e;
        e.name = name;
        e.sysfsDir = item.path();
        e.devicePath = roots.dev / name;
        if (const auto dev = ReadDeviceNumber(item.path())) {
            e.major = dev->major;
            e.minor = dev->minor;
        }
        disks.push_back(std::move(e));
    }
    std::sort(disks.begin(), disks.end(),
              [](const BlockDeviceEntry& x, const BlockDeviceEntry& y) { return NaturalNameLess(x.name, y.name); });
    // Directory order is unspecified, so numbers are given only after the sort.
    for (std::size_t i = 0; i < disks.size(); ++i) disks[i].index = static_cast<int>(i);
    return disks;
}

std::vector<BlockDeviceEntry> ParseDiskImageList(std::string_view list) {
    std::vector<BlockDeviceEntry> disks;
    while (!list.empty()) {
        const auto colon = list.find(':');
        std::string_view item = list.substr(0, colon);
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
        if (item.empty()) continue;
        std::uint32_t sectorSize = 512;
        const auto at = item.rfind('@');
        // Only an all-digit tail is taken as a size, so any other @ stays in the path. The tail is
        // cut off even when its value is refused: b.img@1000 becomes b.img with 512-byte sectors.
        if (at != std::string_view::npos && AllDigits(item.substr(at + 1))) {
            const auto digits = item.substr(at + 1);
            std::uint32_t v = 0;
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            if (r.ec == std::errc() && v >= 512 && v % 512 == 0) sectorSize = v;
            item = item.substr(0, at);
        }
        BlockDeviceEntry e;
        // Counts the entries kept so far, so a.img::b.img is numbered 0 and 1.
        e.index = static_cast<int>(disks.size());
        e.devicePath = std::filesystem::path(item);
        e.name = e.devicePath.filename().string();
        e.imageSectorSize = sectorSize;
        e.isImage = true;
        disks.push_back(std::move(e));
    }
    return disks;
}

std::vector<BlockDeviceEntry> ListDisks() {
    const char* images = std::getenv(kDiskImagesVariable);
    if (images && *images) return ParseDiskImageList(images);
    return ListSystemDisks(GetBlockDeviceRoots());
}

std::optional<BlockDeviceEntry> FindDisk(int index) {
    if (index < 0) return std::nullopt;
    auto disks = ListDisks();
    if (static_cast<std::size_t>(index) >= disks.size()) return std::nullopt;
    return disks[static_cast<std::size_t>(index)];
}

}  // namespace platform
