/*
 * Packs the opened disks into fixed-size binary records. BuildDiskInventory starts from a zeroed
 * block and FillRecord writes each disk's product name, sector count, sector size and bus type at
 * set offsets, so whatever is not written reads as zero.
 */
#include "storage/collection/DiskInventory.h"

#include "platform/os/Text.h"
#include "storage/CDiskDevice.h"

#include <algorithm>
#include <cstring>

namespace di = disk_inventory;

namespace {

void PutLE(std::uint8_t* at, std::uint64_t value, std::size_t bytes) {
    // Lowest byte first whatever the host's byte order: 512 in four bytes is 00 02 00 00.
    for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void FillRecord(CDiskDevice& disk, std::uint8_t* record) {
    DiskDescriptorInfo descriptor;
    disk.QueryDeviceDescriptor(&descriptor);
    // The length is capped at the field's size, so a product text without a terminator is not read
    // past its end.
    std::u16string product =
        platform::Utf8ToUtf16(std::string_view(descriptor.product, ::strnlen(descriptor.product, DiskDescriptorInfo::kTextSize)));
    // Room for 255 units and the terminator; a surrogate pair is not split.
    if (product.size() > di::kProductUnits - 1) {
        product.resize(di::kProductUnits - 1);
        // A high surrogate left last by the cut has lost its partner, so it goes too, leaving 254
        // units.
        if ((product.back() & 0xFC00) == 0xD800) product.pop_back();
    }
    for (std::size_t i = 0; i < product.size(); ++i) PutLE(record + 2 * i, product[i], 2);

    platform::DiskGeometry geometry;
    const std::uint32_t bytesPerSector = disk.GetGeometry(&geometry) ? geometry.bytesPerSector : 0;
    PutLE(record + di::kSectorCountOffset, static_cast<std::uint64_t>(disk.GetSectorCount()), 8);
    PutLE(record + di::kBytesPerSectorOffset, bytesPerSector, 4);
    PutLE(record + di::kBusTypeOffset, static_cast<std::uint32_t>(descriptor.busType), 4);
}

}  // namespace

std::vector<std::uint8_t> BuildDiskInventory(const DiskList& disks) {
    std::vector<std::uint8_t> records(di::kRecordCount * di::kRecordSize);
    const std::size_t n = std::min(disks.size(), di::kRecordCount);
    // A null disk leaves its record zero, and later disks keep their own positions.
    for (std::size_t i = 0; i < n; ++i)
        if (disks[i]) FillRecord(*disks[i], records.data() + i * di::kRecordSize);
    return records;
}
