// The 1304-byte description of one physical disk (bus, vendor, product,
// revision, serial number, bus display name) that the disk list shows and that
// saved scan results keep at the start of every disk record.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {
struct BlockDeviceDescriptor;
}

struct DiskDescriptorInfo {
    static constexpr std::size_t kTextSize = 260;
    static constexpr std::size_t kSize = 4 + 5 * kTextSize;

    std::int32_t busType = 0;
    // NUL-terminated texts, zero-filled past their end.
    char vendor[kTextSize] = {};
    char product[kTextSize] = {};
    char revision[kTextSize] = {};
    char serial[kTextSize] = {};
    char busName[kTextSize] = {};

    // Disks on the USB bus are marked in the partition list.
    bool IsUsb() const { return busType == 7; }

    // The stored byte layout: bus type little-endian at 0, then the five texts.
    std::array<std::uint8_t, kSize> ToBytes() const;
    static DiskDescriptorInfo FromBytes(std::span<const std::uint8_t, kSize> bytes);
};
static_assert(sizeof(DiskDescriptorInfo) == DiskDescriptorInfo::kSize);

// Skips leading blanks and ends the text at the second blank of its first
// double blank, so padded device texts keep at most one trailing blank.
std::string TrimDescriptorText(std::string_view text);

// "USB Device" and the other names of bus types 1..8; empty for the rest.
std::string_view GetBusTypeDisplayName(int busType);

// Fills `out` (zeroed first) from what the system says about the disk: texts
// trimmed and cut to fit their fields at a character boundary.
void FillDiskDescriptorInfo(const platform::BlockDeviceDescriptor& from, DiskDescriptorInfo& out);
