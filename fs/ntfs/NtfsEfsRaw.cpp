/*
 * Builds the raw backup form of an encrypted NTFS file and writes it from a gathered copy. The
 * three header makers fill zeroed fixed-size arrays at literal offsets, so a field that is not set
 * stays zero. WriteEfsRawBackup copies the file header and metadata as they stand in the gathered
 * file, then adds the data stream header and puts a block header before each piece of data. One
 * read offset runs through both stages, and the output is closed and removed on failure or
 * cancellation.
 */
#include "fs/ntfs/NtfsEfsRaw.h"

#include "platform/os/ByteReader.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace ntfs {

namespace {

// Stores the value low byte first whatever the host's byte order; the caller must leave four bytes
// free at off.
void Put32(std::uint8_t* a, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) a[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(std::uint8_t* a, std::size_t off, std::uint16_t v) {
    a[off] = static_cast<std::uint8_t>(v);
    a[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

// UTF-16LE text without terminator.
void PutWide(std::uint8_t* a, std::size_t off, const char* ascii) {
    for (std::size_t i = 0; ascii[i]; ++i) Put16(a, off + 2 * i, static_cast<std::uint16_t>(ascii[i]));
}

}  // namespace

std::array<std::uint8_t, kEfsRawHeaderSize> MakeEfsRawHeader(std::uint32_t metadataLength) {
    std::array<std::uint8_t, kEfsRawHeaderSize> h{};
    Put32(h.data(), 0, 0x100);
    PutWide(h.data(), 4, "ROBS");
    Put32(h.data(), 20, 30);
    PutWide(h.data(), 24, "NTFS");
    Put32(h.data(), 44, 2);
    Put16(h.data(), 48, 0x1910);
    // The length counts from its own field to the end of the metadata: 66 - 50 = 16 header bytes
    // plus the metadata, so 1000 bytes of metadata give 1016.
    Put32(h.data(), 50, metadataLength + 16);
    PutWide(h.data(), 54, "GURE");
    return h;
}

std::array<std::uint8_t, kEfsDataStreamHeaderSize> MakeEfsDataStreamHeader() {
    std::array<std::uint8_t, kEfsDataStreamHeaderSize> h{};
    Put32(h.data(), 0, 42);
    PutWide(h.data(), 4, "NTFS");
    // Byte length of the name below: seven characters of two bytes, which fill the header up to 28
    // + 14 = 42.
    Put32(h.data(), 24, 14);
    PutWide(h.data(), 28, "::$DATA");
    return h;
}

std::array<std::uint8_t, kEfsBlockHeaderSize> MakeEfsBlockHeader(std::uint32_t dataBytes, std::uint16_t blockNumber,
                                                                 std::uint32_t validBytes) {
    std::array<std::uint8_t, kEfsBlockHeaderSize> h{};
    Put32(h.data(), 0, dataBytes + 512);
    PutWide(h.data(), 4, "GURE");
    Put16(h.data(), 18, blockNumber);
    Put32(h.data(), 24, 496);
    Put32(h.data(), 28, validBytes);
    Put32(h.data(), 32, validBytes);
    Put32(h.data(), 36, 0x10100000);
    Put32(h.data(), 40, 0x0001010B);
    Put32(h.data(), 44, dataBytes);
    return h;
}

EfsRawOutcome WriteEfsRawBackup(const writer::OutputFile& gathered, std::int64_t fileSize, writer::OutputFile& raw,
                                const std::string& rawPath, const std::function<bool()>& keepGoing) {
    auto fail = [&](EfsRawOutcome outcome) {
        raw.Close();
        ::unlink(rawPath.c_str());
        return outcome;
    };
    std::array<std::uint8_t, kEfsRawHeaderSize> header{};
    if (gathered.ReadAt(header.data(), header.size(), 0) != header.size()) return fail(EfsRawOutcome::Failed);
    const std::uint32_t segment = platform::le32(header, 50).value_or(0);
    // A length that cannot be read counts as 0 and fails here too; without this test the unsigned
    // subtraction below would wrap to a huge length.
    if (segment < 16) return fail(EfsRawOutcome::Failed);
    const std::int64_t metadataLength = segment - 16;

    std::vector<std::uint8_t> buffer(kEfsBlockData);
    std::int64_t at = 0;
    // Header and metadata as gathered.
    const std::int64_t metadataEnd = static_cast<std::int64_t>(kEfsRawHeaderSize) + metadataLength;
    while (at < metadataEnd) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kEfsBlockData, metadataEnd - at));
        if (gathered.ReadAt(buffer.data(), want, at) != want) return fail(EfsRawOutcome::Failed);
        if (!raw.Write(buffer.data(), want)) return fail(EfsRawOutcome::Failed);
        at += static_cast<std::int64_t>(want);
    }
    const auto streamHeader = MakeEfsDataStreamHeader();
    if (!raw.Write(streamHeader.data(), streamHeader.size())) return fail(EfsRawOutcome::Failed);

    std::int64_t covered = 0;
    for (std::uint32_t block = 0;; ++block) {
        const std::size_t n = gathered.ReadAt(buffer.data(), kEfsBlockData, at);
        if (n == 0) break;
        const std::int64_t left = std::max<std::int64_t>(0, fileSize - covered);
        // Valid bytes stop at the file size while the whole block is still written: with size
        // 70000 and 70144 gathered bytes, the second block has n = 4608, left = 4464 and valid =
        // 4464.
        const auto valid = static_cast<std::uint32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), left));
        const auto blockHeader =
            MakeEfsBlockHeader(static_cast<std::uint32_t>(n), static_cast<std::uint16_t>(block), valid);
        if (!raw.Write(blockHeader.data(), blockHeader.size()) || !raw.Write(buffer.data(), n))
            return fail(EfsRawOutcome::Failed);
        covered += valid;
        at += static_cast<std::int64_t>(n);
        if (keepGoing && !keepGoing()) return fail(EfsRawOutcome::Cancelled);
        // A short block is the last; data that is an exact multiple of 64 KiB ends at the n == 0
        // test instead.
        if (n < kEfsBlockData) break;
    }
    if (!raw.Finish()) return fail(EfsRawOutcome::Failed);
    return EfsRawOutcome::Done;
}

}  // namespace ntfs
