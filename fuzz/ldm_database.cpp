// Fuzz target over the LDM database reader: the input is a configuration
// area (VBLK slots), split and joined into records, parsed, converted and
// linked, and handed to the volume assembly with no disks present; the same
// bytes also form a disk searched for its PRIVHEAD, directly and via a GPT.
#include "storage/CMemoryStorageDevice.h"
#include "storage/ldm/CLdmDatabase.h"
#include "storage/ldm/LdmFields.h"
#include "storage/ldm/LdmPrivHead.h"
#include "storage/ldm/LdmRecordParser.h"
#include "storage/ldm/LdmVblk.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

void Fields(std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::uint64_t number = 0;
        std::string text;
        const std::size_t n = ReadVarNumber(bytes.subspan(at), number, bytes.size() - at);
        const std::size_t t = ReadVarString(bytes.subspan(at), text, bytes.size() - at, 20);
        at += std::max<std::size_t>(1, std::min(n, t));
    }
}

void Database(std::span<const std::uint8_t> bytes) {
    const std::vector<LdmRawRecord> raw = ParseVblk(bytes);
    for (const std::uint32_t sectorSize : {512u, 4096u}) {
        LdmRecordSet set = ParseRecords(raw);
        ConvertRecordSizes(set, sectorSize);
        LinkRecords(set);
        for (const auto& volume : set.volumes) IsVolumeComplete(volume);
        CLdmDatabase database;
        std::vector<DynamicVolumeInfo> out;
        database.BuildVolumes(set, out);
        if (!out.empty()) __builtin_trap();  // no disk is present, so no volume can be read
    }
}

void PrivHead(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
    if (image.size() < 4 * 512) image.resize(4 * 512, 0);
    CMemoryStorageDevice disk(std::move(image), 512);
    LdmPrivHead head;
    if (FindPrivHead(disk, head)) ReadConfigArea(disk, head);
    FindPrivHeadInGpt(disk, head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    Fields(bytes);
    Database(bytes);
    PrivHead(bytes);
    return 0;
}
