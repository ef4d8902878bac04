#include "CompoundFileMaker.h"

namespace officetest {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD, kFree = 0xFFFFFFFF;

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutEntry(std::vector<std::uint8_t>& b, std::size_t at, const std::u16string& name, std::uint8_t type,
              std::uint32_t right, std::uint32_t child) {
    for (std::size_t i = 0; i < name.size(); ++i) Put16(b, at + 2 * i, name[i]);
    Put16(b, at + 0x40, static_cast<std::uint16_t>(2 * (name.size() + 1)));
    b[at + 0x42] = type;
    b[at + 0x43] = 1;  // black
    Put32(b, at + 0x44, kFree);
    Put32(b, at + 0x48, right);
    Put32(b, at + 0x4C, child);
    Put32(b, at + 0x74, kEndOfChain);  // no data
}

}  // namespace

std::vector<std::uint8_t> MakeCompoundFile(const std::vector<std::u16string>& streamNames) {
    const std::size_t entries = streamNames.size() + 1;
    const std::uint32_t dirSectors = static_cast<std::uint32_t>((entries + 3) / 4);
    std::vector<std::uint8_t> b(512 * (2 + dirSectors), 0);
    const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), b.begin());
    Put16(b, 0x18, 0x3E);
    Put16(b, 0x1A, 3);
    Put16(b, 0x1C, 0xFFFE);
    Put16(b, 0x1E, 9);
    Put16(b, 0x20, 6);
    Put32(b, 0x2C, 1);           // one allocation-table sector ...
    Put32(b, 0x30, 1);           // ... then the directory from sector 1
    Put32(b, 0x38, 4096);
    Put32(b, 0x3C, kEndOfChain);  // no mini table
    Put32(b, 0x44, kEndOfChain);  // no list continuation
    Put32(b, 0x4C, 0);           // the table is sector 0
    for (std::size_t i = 1; i < 109; ++i) Put32(b, 0x4C + 4 * i, kFree);
    for (std::size_t i = 0; i < 128; ++i) Put32(b, kFatSectorOffset + 4 * i, kFree);
    Put32(b, kFatSectorOffset, kFatSector);
    for (std::uint32_t s = 1; s <= dirSectors; ++s) Put32(b, kFatSectorOffset + 4 * s, s == dirSectors ? kEndOfChain : s + 1);
    for (std::size_t at = kDirectoryOffset; at < b.size(); at += 128) Put32(b, at + 0x44, kFree), Put32(b, at + 0x48, kFree), Put32(b, at + 0x4C, kFree);
    PutEntry(b, kDirectoryOffset, u"Root Entry", 5, kFree, streamNames.empty() ? kFree : 1);
    for (std::size_t i = 0; i < streamNames.size(); ++i) {
        const std::uint32_t right = i + 1 < streamNames.size() ? static_cast<std::uint32_t>(i + 2) : kFree;
        PutEntry(b, kDirectoryOffset + 128 * (i + 1), streamNames[i], 2, right, kFree);
    }
    return b;
}

}  // namespace officetest
