// The reading of a folder's entry bytes into named records, apart from where
// the walk places them: long-name runs go with their short entry, labels and
// the folder's own links are no records, a lost cluster's run ends at its
// first non-entry or where the caller stops, and an unfinished run is left
// for the next read.
#include "FatEntryBuilder.h"
#include "fs/fat/FatNamedEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fat_test;

constexpr std::uint8_t kDir = 0x10, kFile = 0x20, kLabel = 0x08;

struct Read {
    std::vector<std::string> records;  // each: the short name, "+" and the bytes of its run and entry
    std::string label;
    std::size_t offset = 0;
};

Read ReadAll(const std::vector<std::uint8_t>& bytes, bool lostMode, const std::string& stopAt = {}) {
    Read out;
    FatNamedEntryReader reader;
    reader.folderCluster = 5;
    reader.parentCluster = 3;
    reader.lostMode = lostMode;
    reader.label = [&](const std::string& label) { out.label = label; };
    out.offset = reader.Read(bytes, [&](const FatNamedEntry& named) {
        const auto short11 = named.entries.subspan(named.entries.size() - 32, 11);
        const std::string name(short11.begin(), short11.end());
        out.records.push_back(name + "+" + std::to_string(named.entries.size()));
        return name == stopAt ? FatEntryAnswer::kStop : FatEntryAnswer::kGoOn;
    });
    return out;
}

std::vector<std::uint8_t> Join(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> out;
    for (const Entry& e : entries) Append(out, e);
    return out;
}

TEST(FatNamedEntries, EntriesReadIntoNamedRecords) {
    const Entry dot = ShortEntry(".          ", kDir, 5, 0), dotDot = ShortEntry("..         ", kDir, 3, 0);
    const Entry strayDotDot = ShortEntry("..         ", kDir, 9, 0);
    const Entry a = ShortEntry("A       TXT", kFile, 10, 100), b = ShortEntry("B       TXT", kFile, 11, 100);
    const Entry bad = ShortEntry(" BAD    TXT", kFile, 12, 100), label = ShortEntry("DOCS       ", kLabel, 0, 0);
    std::vector<std::uint8_t> longNamed = EntriesWithLongName(u"a rather long file name.txt", a);
    Append(longNamed, b);
    std::vector<std::uint8_t> unfinished = Join({a});
    Append(unfinished, LongEntry(0x41, u"cut"));
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool lostMode;
        std::string stopAt;
        Read expected;
    } cases[] = {
        {"a long-name run goes with its short entry", longNamed, false, {},
         {{"A       TXT+128", "B       TXT+32"}, "", 160}},
        {"the folder's links are passed over, a stray '..' is read", Join({dot, dotDot, strayDotDot, a}), false, {},
         {{"..         +32", "A       TXT+32"}, "", 128}},
        {"a label is handed on, never a record", Join({label, a}), false, {}, {{"A       TXT+32"}, "DOCS", 64}},
        {"a lost run names no label", Join({label, a}), true, {}, {{"A       TXT+32"}, "", 64}},
        {"a non-entry is passed over in a folder", Join({a, bad, b}), false, {},
         {{"A       TXT+32", "B       TXT+32"}, "", 96}},
        {"a non-entry ends a lost run", Join({a, bad, b}), true, {}, {{"A       TXT+32"}, "", 96}},
        {"the caller's stop ends a read", Join({a, b, dot}), true, "A       TXT", {{"A       TXT+32"}, "", 96}},
        {"an unfinished run is left for the next read", unfinished, false, {}, {{"A       TXT+32"}, "", 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadAll(c.bytes, c.lostMode, c.stopAt);
        EXPECT_EQ(read.records, c.expected.records);
        EXPECT_EQ(read.label, c.expected.label);
        EXPECT_EQ(read.offset, c.expected.offset);
    }
}

}  // namespace
