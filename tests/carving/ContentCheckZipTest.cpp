/*
 * Builds small ZIP archives, damages one chosen field or stretch of bytes in each, and states the
 * verdict and position the content check must report. Offsets are found by searching for record
 * signatures and adding the field's place in the record, so the cases do not depend on how large
 * the members come out. The helpers that alter an archive take or make a copy, which lets the
 * cases of a test share one intact archive. The tests cover members against the directory, members
 * with data descriptors, and the disk and count fields of plain and ZIP64 end records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/carving/ContentCheckCases.h"
#include "tests/support/HostileContent.h"

namespace qvtest {
namespace {

// The middle member is stored and the other two are deflated, so both ways of holding data get
// damaged. Its 9000 bytes leave room for the cases that cut or overwrite well inside it.
std::vector<ZipSampleMember> Members() {
    const FileBytes picture = Noise(9000, 2);
    return {{"word/document.xml", SampleText(40000, 1), true, false},
            {"media/image1.bin", std::string(picture.begin(), picture.end()), false, false},
            {"docProps/app.xml", SampleText(3000, 3), true, false}};
}

// The method field of the member whose local header is at `local` and of its
// central header at `central`.
FileBytes WithMethod(FileBytes zip, std::size_t local, std::size_t central, std::uint16_t method) {
    // The method is at byte 8 of a local header and byte 10 of a central one, low byte first. Both
    // are changed so that the two headers still agree and only the method itself decides the
    // verdict.
    for (std::size_t field : {local + 8, central + 10}) {
        zip[field] = static_cast<std::uint8_t>(method);
        zip[field + 1] = static_cast<std::uint8_t>(method >> 8);
    }
    return zip;
}

// Gives bytes.size() when the text is not found, and `from` must not exceed that size. To find the
// next record, pass the last hit plus 4, which steps over its signature.
std::size_t Find(const FileBytes& bytes, const std::string& text, std::size_t from = 0) {
    const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), text.begin(), text.end());
    return static_cast<std::size_t>(at - bytes.begin());
}

TEST(ContentCheckZip, MembersAndDirectoryDecide) {
    const FileBytes zip = MakeZipSample(Members());
    const FileBytes streamed = MakeZipSample({{"a.txt", SampleText(20000, 4), true, true},
                                              {"b.bin", SampleText(5000, 5), false, true},
                                              {"c.txt", SampleText(7000, 6), true, true}});
    const auto n = static_cast<std::int64_t>(zip.size());
    // The first local header is at offset 0, so the search starts after its signature.
    const std::size_t second = Find(zip, "PK\x03\x04", 4);
    const std::size_t third = Find(zip, "PK\x03\x04", second + 4);
    const std::size_t directory = Find(zip, "PK\x01\x02");
    const std::size_t secondCentral = Find(zip, "PK\x01\x02", directory + 4);
    const std::size_t end = Find(zip, "PK\x05\x06");
    const std::size_t firstData = ZipSampleDataOffset(zip, 0);

    FileBytes wrongCount = zip;
    // The low byte of the total entry count, which is 3 for these members. The count for this
    // disk, at byte 8, still says 3.
    wrongCount[end + 10] = 2;
    FileBytes wrongCrc = zip;
    // Byte 16 of a central header starts the member's CRC. The local header and the data keep
    // theirs, so only the directory disagrees.
    wrongCrc[secondCentral + 16] ^= 0x40;
    FileBytes wrongOffset = zip;
    // Byte 42 starts the offset of the member's local header, and flipping the lowest bit moves it
    // by one byte.
    wrongOffset[secondCentral + 42] ^= 0x01;
    const FileBytes bzip2 = WithMethod(zip, second, secondCentral, 12);
    FileBytes encrypted = zip;
    // Bit 0 of the flags at byte 6 of a local header marks the member as encrypted.
    encrypted[second + 6] |= 1;

    // The two numbers after a verdict bound the position expected. They are equal where it is
    // exact: a cut at second + 1000 is expected right there, and a wrong CRC in stored data at
    // that member's header. Damage in deflated data may show anywhere up to the next header, so
    // those cases allow a range.
    ExpectCases(
        {
            {"intact", zip, ContentVerdict::kWhole},
            {"written with data descriptors", streamed, ContentVerdict::kWhole},
            {"zero padding after the end record", Followed(zip, Zeros(3000)), ContentVerdict::kWhole},
            {"another file's bytes after the end record", Followed(zip, Noise(3000, 9)),
             ContentVerdict::kStructureOnly, n, n},
            {"with an archive comment", MakeZipSample(Members(), "made by a test"), ContentVerdict::kWhole},
            {"a byte of deflated data flipped", Flipped(zip, firstData + 5000), ContentVerdict::kBroken, 0,
             static_cast<std::int64_t>(second)},
            {"a byte of stored data flipped", Flipped(zip, ZipSampleDataOffset(zip, 1) + 100), ContentVerdict::kBroken,
             static_cast<std::int64_t>(second), static_cast<std::int64_t>(second)},
            {"a foreign cluster over deflated data", Overwritten(zip, firstData + 4096, Noise(4096, 10)),
             ContentVerdict::kBroken, 0, static_cast<std::int64_t>(second)},
            {"a cluster of zeros over stored data", Overwritten(zip, second + 512, Zeros(4096)), ContentVerdict::kBroken,
             static_cast<std::int64_t>(second), static_cast<std::int64_t>(third)},
            {"cut in a member", Cut(zip, second + 1000), ContentVerdict::kBroken, static_cast<std::int64_t>(second) + 1000,
             static_cast<std::int64_t>(second) + 1000},
            {"cut in the end record", Cut(zip, zip.size() - 3), ContentVerdict::kBroken, n - 3, n - 3},
            {"no central directory", Cut(zip, directory), ContentVerdict::kBroken, static_cast<std::int64_t>(directory),
             static_cast<std::int64_t>(directory)},
            {"the directory's CRC differs from the member's", wrongCrc, ContentVerdict::kBroken,
             static_cast<std::int64_t>(secondCentral), static_cast<std::int64_t>(secondCentral)},
            {"the directory places a member elsewhere", wrongOffset, ContentVerdict::kBroken,
             static_cast<std::int64_t>(secondCentral), static_cast<std::int64_t>(secondCentral)},
            {"the end record counts another number of members", wrongCount, ContentVerdict::kBroken,
             static_cast<std::int64_t>(end), static_cast<std::int64_t>(end)},
            {"a member of a method without a check", bzip2, ContentVerdict::kNotChecked},
            {"an encrypted member", encrypted, ContentVerdict::kNotChecked},
            {"a member without a check and a broken one", Flipped(bzip2, firstData + 5000), ContentVerdict::kBroken, 0,
             static_cast<std::int64_t>(second)},
        },
        "ZIP");
}

// A deflate stream marks its own end, so the check can tell where the first member stops and call
// a changed byte damage. Stored data has no such mark, which is why the same change there leaves
// the verdict open.
TEST(ContentCheckZip, DescriptorMembersCheckTheirData) {
    const FileBytes streamed = MakeZipSample({{"a.txt", SampleText(20000, 4), true, true},
                                              {"b.bin", SampleText(5000, 5), false, true}});
    const std::size_t second = ZipSampleDataOffset(streamed, 1);
    ExpectCases(
        {
            {"a byte of a streamed deflated member flipped", Flipped(streamed, ZipSampleDataOffset(streamed, 0) + 300),
             ContentVerdict::kBroken, 0, static_cast<std::int64_t>(second)},
            // The stored member's end is found only by a descriptor whose CRC
            // agrees: with its data changed none does.
            {"a byte of a streamed stored member flipped", Flipped(streamed, second + 300), ContentVerdict::kNotChecked},
        },
        "ZIP");
}

// The archive in ZIP64 form: a ZIP64 end record and its locator before the
// end record, whose directory offset is all ones.
FileBytes AsZip64(const FileBytes& zip) {
    // The result is everything before the old end record, then a 56-byte ZIP64 end record, a
    // 20-byte locator, and the old end record, now 76 bytes further on. The members and the
    // directory do not move, so the offsets they hold stay right.
    const std::size_t end = Find(zip, "PK\x05\x06");
    const auto le = [&](std::size_t at, int bytes) {
        std::uint64_t v = 0;
        // Goes from the highest byte down, since the field is little-endian: bytes 34 12 give 0x12
        // and then 0x1234.
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | zip[at + static_cast<std::size_t>(i)];
        return v;
    };
    const std::uint64_t count = le(end + 10, 2), size = le(end + 12, 4), offset = le(end + 16, 4);
    FileBytes out(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(end));
    // The added 76 bytes start as zeros and are filled in below.
    out.resize(end + 56 + 20);
    const auto put = [&](std::size_t at, std::uint64_t v, int bytes) { PutLe(out, at, v, bytes); };
    put(end, 0x06064B50, 4);
    // The record's size leaves out its signature and this field itself: 56 - 4 - 8 = 44.
    put(end + 4, 44, 8);
    put(end + 12, 45, 2);
    put(end + 14, 45, 2);
    put(end + 16, 0, 4);  // this disk
    put(end + 20, 0, 4);  // the directory's disk
    // Entries on this disk, then entries in all; with a single disk the two must be equal.
    put(end + 24, count, 8);
    put(end + 32, count, 8);
    put(end + 40, size, 8);
    put(end + 48, offset, 8);
    put(end + 56, 0x07064B50, 4);
    put(end + 60, 0, 4);  // the ZIP64 end record's disk
    // The ZIP64 end record starts where the old end record was.
    put(end + 64, end, 8);
    put(end + 72, 1, 4);  // disks in all
    out.insert(out.end(), zip.begin() + static_cast<std::ptrdiff_t>(end), zip.end());
    // All ones sends a reader to the ZIP64 record for the directory's offset. The counts and the
    // size keep their real values, so a wrong count in this record can still be told.
    PutLe(out, end + 76 + 16, 0xFFFFFFFF, 4);
    return out;
}

// A copy with the `bytes`-byte field at `at` set to `value`, or, without
// one, one more than it says.
FileBytes FieldSet(FileBytes zip, std::size_t at, int bytes, std::optional<std::uint64_t> value = std::nullopt) {
    // Reads the old value low byte first, so that a call without a value turns a count of 3 into
    // 4.
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | zip[at + static_cast<std::size_t>(i)];
    PutLe(zip, at, value.value_or(v + 1), bytes);
    return zip;
}

// Every end record says the archive is on one disk, as the readers take
// it: each record and the directory on the first (0), that disk holding
// every header, a locator counting one disk. A record that says otherwise
// is damage where it starts. A ZIP64 archive's end record may leave its
// 16-bit fields all ones.
TEST(ContentCheckZip, TheEndRecordsSayOneDisk) {
    const FileBytes zip = MakeZipSample(Members());
    const FileBytes zip64 = AsZip64(zip);
    const auto end = static_cast<std::int64_t>(Find(zip, "PK\x05\x06"));
    const auto end64 = static_cast<std::int64_t>(Find(zip64, "PK\x06\x06"));
    // Follows the layout AsZip64 writes: the locator comes after the 56-byte record, and the end
    // record after the 20-byte locator.
    const std::int64_t locator = end64 + 56, end64s = end64 + 76;
    const auto at = [](std::int64_t record, std::size_t field) { return static_cast<std::size_t>(record) + field; };
    FileBytes allOnes = zip64;
    // These are this disk, the directory's disk, the entries on this disk and the entries in all.
    for (const std::size_t field : {4, 6, 8, 10}) allOnes = FieldSet(allOnes, at(end64s, field), 2, 0xFFFF);
    // All ones in a count is accepted only where a ZIP64 record supplies the real one; in the
    // plain archive the same 0xFFFF is a wrong count. Each broken case changes one field and
    // expects the start of the record that holds it, not the field's own place.
    ExpectCases(
        {
            {"intact", zip, ContentVerdict::kWhole},
            {"ZIP64, intact", zip64, ContentVerdict::kWhole},
            {"ZIP64, the end record's counts and disks all ones", allOnes, ContentVerdict::kWhole},
            {"this disk 1", FieldSet(zip, at(end, 4), 2, 1), ContentVerdict::kBroken, end, end},
            {"the directory's disk 1", FieldSet(zip, at(end, 6), 2, 1), ContentVerdict::kBroken, end, end},
            {"entries on this disk one more", FieldSet(zip, at(end, 8), 2), ContentVerdict::kBroken, end, end},
            {"entries on this disk all ones, not ZIP64", FieldSet(zip, at(end, 8), 2, 0xFFFF), ContentVerdict::kBroken,
             end, end},
            {"ZIP64, its end record's this disk 1", FieldSet(zip64, at(end64, 16), 4, 1), ContentVerdict::kBroken,
             end64, end64},
            {"ZIP64, its end record's directory disk 1", FieldSet(zip64, at(end64, 20), 4, 1),
             ContentVerdict::kBroken, end64, end64},
            {"ZIP64, its end record's entries on this disk one more", FieldSet(zip64, at(end64, 24), 8),
             ContentVerdict::kBroken, end64, end64},
            {"ZIP64, the locator's disk 1", FieldSet(zip64, at(locator, 4), 4, 1), ContentVerdict::kBroken, locator,
             locator},
            {"ZIP64, the locator counts 2 disks", FieldSet(zip64, at(locator, 16), 4, 2), ContentVerdict::kBroken,
             locator, locator},
            {"ZIP64, the locator counts no disk", FieldSet(zip64, at(locator, 16), 4, 0), ContentVerdict::kBroken,
             locator, locator},
            {"ZIP64, the end record's entries on this disk one more", FieldSet(zip64, at(end64s, 8), 2),
             ContentVerdict::kBroken, end64s, end64s},
            {"ZIP64, the end record's this disk 1", FieldSet(zip64, at(end64s, 4), 2, 1), ContentVerdict::kBroken,
             end64s, end64s},
        },
        "ZIP");
}

}  // namespace
}  // namespace qvtest
