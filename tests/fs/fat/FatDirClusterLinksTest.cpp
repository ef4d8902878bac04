// Which lost directory cluster goes on after which: by the long name that
// runs across a cluster's end, wherever its rest lies; by the next cluster on
// the disk behind a full one; and by the one full end and one whole opening
// left over.
#include "fs/fat/FatDirClusterLinks.h"

#include "FatEntryBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fat_test;

constexpr std::size_t kClusterBytes = 512;
constexpr std::size_t kNone = kNoPiece;

std::uint8_t Checksum(const Entry& shortEntry) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + shortEntry[i]);
    return sum;
}

// The entries of a file with a long name of four entries (three long-name
// parts, then the short entry), their checksums set.
std::vector<std::uint8_t> NamedFile(const std::string& name11, char16_t mark) {
    const Entry shortEntry = ShortEntry(name11, 0x20, 100, 1000);
    std::vector<std::uint8_t> out = EntriesWithLongName(std::u16string(30, mark) + u".txt", shortEntry);
    for (std::size_t at = 0; at + 32 < out.size(); at += 32) out[at + 13] = Checksum(shortEntry);
    return out;
}

std::vector<std::uint8_t> Filler(int count, char first) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i)
        Append(out, ShortEntry(std::string(1, static_cast<char>(first + i)) + "FILLER  TXT", 0x20, 200, 10));
    return out;
}

std::vector<std::uint8_t> Cluster(std::vector<std::uint8_t> bytes) {
    bytes.resize(kClusterBytes, 0);
    return bytes;
}

// Entries up to a full cluster, the last `parts` of them the first entries
// of a name's four: it ends inside the name.
std::vector<std::uint8_t> EndsInside(const std::vector<std::uint8_t>& file, int parts = 2) {
    std::vector<std::uint8_t> out = Filler(16 - parts, 'A');
    out.insert(out.end(), file.begin(), file.begin() + 32 * parts);
    return out;
}
// The entries of the name after the first `parts`, then a few more: its rest.
std::vector<std::uint8_t> RestOf(const std::vector<std::uint8_t>& file, int parts = 2) {
    std::vector<std::uint8_t> out(file.begin() + 32 * parts, file.end());
    const auto more = Filler(3, 'P');
    out.insert(out.end(), more.begin(), more.end());
    return Cluster(out);
}

TEST(FatDirClusterLinks, Cases) {
    const auto name = NamedFile("LONGNA~1TXT", u'n'), other = NamedFile("OTHERN~1TXT", u'o');
    const auto head = Cluster(EndsInside(name)), rest = RestOf(name), otherRest = RestOf(other);
    // Every long-name part in the first cluster, the short entry alone in the next.
    const auto allParts = Cluster(EndsInside(name, 3)), shortOnly = RestOf(name, 3);
    const auto full = Cluster(Filler(16, 'A'));
    const auto whole = Cluster(NamedFile("WHOLEN~1TXT", u'w'));
    const auto partial = Cluster(Filler(5, 'a'));
    struct Piece {
        std::uint32_t cluster;
        const std::vector<std::uint8_t>* bytes;
    };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::size_t folderEnds;
        std::vector<std::size_t> next;
    };
    const Case cases[] = {
        {"the rest lies behind", {{100, &head}, {200, &rest}}, 1, {1, kNone}},
        {"the rest lies in front, found first", {{300, &head}, {50, &rest}}, 0, {1, kNone}},
        {"two clusters hold a rest: the nearest behind", {{100, &head}, {400, &rest}, {150, &rest}}, 1, {2, kNone, kNone}},
        {"only the short entry is left for the next cluster", {{100, &allParts}, {300, &shortOnly}}, 1, {1, kNone}},
        {"the rest of another name is not taken", {{100, &head}, {200, &otherRest}}, 1, {kNone, kNone}},
        {"a folder's end never comes after a cluster", {{100, &rest}, {50, &head}}, 1, {kNone, kNone}},
        {"behind a full cluster, the next one that opens whole",
         {{100, &full}, {300, &full}, {101, &whole}, {250, &whole}}, 2, {2, kNone, kNone, kNone}},
        {"not behind a cluster with room left", {{100, &partial}, {101, &whole}}, 1, {kNone, kNone}},
        {"one full end and one whole opening behind it", {{100, &full}, {250, &whole}}, 1, {1, kNone}},
        {"one full end and one whole opening in front of it", {{300, &full}, {250, &whole}}, 1, {kNone, kNone}},
        {"two full ends and two openings, none side by side",
         {{100, &full}, {300, &full}, {200, &whole}, {400, &whole}}, 2, {kNone, kNone, kNone, kNone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DirClusterPiece> pieces;
        for (const Piece& p : c.pieces) pieces.push_back(DescribeDirCluster(p.cluster, *p.bytes));
        EXPECT_EQ(LinkDirClusters(pieces, c.folderEnds), c.next);
    }
}

TEST(FatDirClusterLinks, WhatAClusterTells) {
    const auto name = NamedFile("LONGNA~1TXT", u'n');
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t tailBytes;
        bool full, opensWhole;
    } cases[] = {
        {"ends inside a long name", Cluster(EndsInside(name)), 64, true, true},
        {"the rest of a name", RestOf(name), 0, false, false},
        {"full of short entries", Cluster(Filler(16, 'A')), 0, true, true},
        {"opens with a whole long name", Cluster(name), 0, false, true},
        {"empty", Cluster({}), 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DirClusterPiece p = DescribeDirCluster(7, c.bytes);
        EXPECT_EQ(p.tail.size(), c.tailBytes);
        EXPECT_EQ(p.full, c.full);
        EXPECT_EQ(p.opensWhole, c.opensWhole);
    }
}

}  // namespace
