#include <gtest/gtest.h>

#include <algorithm>

#include "tests/carving/ContentCheckCases.h"

namespace qvtest {
namespace {

std::vector<ZipSampleMember> Members() {
    const FileBytes picture = Noise(9000, 2);
    return {{"word/document.xml", SampleText(40000, 1), true, false},
            {"media/image1.bin", std::string(picture.begin(), picture.end()), false, false},
            {"docProps/app.xml", SampleText(3000, 3), true, false}};
}

// The method field of the member whose local header is at `local` and of its
// central header at `central`.
FileBytes WithMethod(FileBytes zip, std::size_t local, std::size_t central, std::uint16_t method) {
    for (std::size_t field : {local + 8, central + 10}) {
        zip[field] = static_cast<std::uint8_t>(method);
        zip[field + 1] = static_cast<std::uint8_t>(method >> 8);
    }
    return zip;
}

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
    const std::size_t second = Find(zip, "PK\x03\x04", 4);
    const std::size_t third = Find(zip, "PK\x03\x04", second + 4);
    const std::size_t directory = Find(zip, "PK\x01\x02");
    const std::size_t secondCentral = Find(zip, "PK\x01\x02", directory + 4);
    const std::size_t end = Find(zip, "PK\x05\x06");
    const std::size_t firstData = ZipSampleDataOffset(zip, 0);

    FileBytes wrongCount = zip;
    wrongCount[end + 10] = 2;
    FileBytes wrongCrc = zip;
    wrongCrc[secondCentral + 16] ^= 0x40;
    FileBytes wrongOffset = zip;
    wrongOffset[secondCentral + 42] ^= 0x01;
    const FileBytes bzip2 = WithMethod(zip, second, secondCentral, 12);
    FileBytes encrypted = zip;
    encrypted[second + 6] |= 1;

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

}  // namespace
}  // namespace qvtest
