/*
 * Turns what the system reports about a disk into fixed-size text fields, and converts that record
 * to and from its stored bytes. Device texts are trimmed and then cut to their fields, while the
 * bus name comes from the bus type number. The stored bytes carry no field markers, so writing and
 * reading must walk the five texts in the same order.
 */
#include "storage/DiskDescriptorInfo.h"

#include "platform/os/BlockDeviceDescriptor.h"
#include "platform/os/ByteReader.h"
#include "platform/os/Text.h"

#include <cstring>

namespace {

void PutText(char (&field)[DiskDescriptorInfo::kTextSize], std::string_view text) {
    std::memset(field, 0, sizeof field);
    // One byte is held back, so at most 259 bytes are copied and the last zero ends the text.
    const auto cut = platform::CutUtf8View(text, sizeof field - 1);
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!cut.empty()) std::memcpy(field, cut.data(), cut.size());
}

}  // namespace

std::array<std::uint8_t, DiskDescriptorInfo::kSize> DiskDescriptorInfo::ToBytes() const {
    platform::ByteWriter w;
    w.U32(static_cast<std::uint32_t>(busType));
    for (const auto* field : {&vendor, &product, &revision, &serial, &busName}) w.Raw(*field, kTextSize);
    std::array<std::uint8_t, kSize> out{};
    std::memcpy(out.data(), w.data().data(), kSize);
    return out;
}

DiskDescriptorInfo DiskDescriptorInfo::FromBytes(std::span<const std::uint8_t, kSize> bytes) {
    DiskDescriptorInfo info;
    platform::ByteReader r(bytes);
    info.busType = static_cast<std::int32_t>(r.U32Or(0));
    // The texts follow the 4-byte bus type: vendor at 4, product at 264, and busName last at 1044,
    // ending at 1304.
    std::size_t off = 4;
    for (auto* field : {&info.vendor, &info.product, &info.revision, &info.serial, &info.busName}) {
        r.Copy(off, *field, kTextSize);
        (*field)[kTextSize - 1] = '\0';  // a stored text that fills its field still ends
        off += kTextSize;
    }
    return info;
}

std::string TrimDescriptorText(std::string_view text) {
    const auto doubleBlank = text.find("  ");
    // For "AB  CD" the double blank is at 2, so three characters stay: "AB ".
    if (doubleBlank != std::string_view::npos) text = text.substr(0, doubleBlank + 1);
    const auto start = text.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string{} : std::string(text.substr(start));
}

std::string_view GetBusTypeDisplayName(int busType) {
    switch (busType) {
        case 1: return "SCSI Disk Device";
        case 2: return "ATAPI Bus";
        case 3: return "ATA Bus";
        case 4: return "1394 Disk Device";
        case 5: return "SSA Disk Device";
        case 6: return "FIBER Disk Device";
        case 7: return "USB Device";
        case 8: return "RAID Disk Device";
        // An empty name leaves busName all zeros when the record is filled.
        default: return {};
    }
}

void FillDiskDescriptorInfo(const platform::BlockDeviceDescriptor& from, DiskDescriptorInfo& out) {
    out = DiskDescriptorInfo{};
    out.busType = from.busType;
    PutText(out.busName, GetBusTypeDisplayName(from.busType));
    // The trimmed temporary lives until the call returns, so the view of it stays valid during the
    // copy.
    PutText(out.vendor, TrimDescriptorText(from.vendor));
    PutText(out.product, TrimDescriptorText(from.product));
    PutText(out.revision, TrimDescriptorText(from.revision));
    PutText(out.serial, TrimDescriptorText(from.serial));
}
