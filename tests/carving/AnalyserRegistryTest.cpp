/*
 * Checks how the registry picks a carving analyser for a piece of data. A magic map finds one by
 * the first four bytes of a sector, an active list holds those tried by the slow path in filter
 * order, and the full list is searched by type number. The map and the lists own separate
 * instances, which rebuilding replaces. The last test runs two such instances over a ZIP archive
 * in memory to show what they share between one BeginSearch() and the next.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "carving/analysers/AllAnalysers.h"
#include "carving/registry/AnalyserTables.h"
#include "carving/registry/RawAnalyserRegistry.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/carving/ZipBuilder.h"

namespace {

// Keeps order and duplicates, because two analysers may carry the same type number.
std::vector<int> TypeIds(const AnalyserList& list) {
    std::vector<int> ids;
    for (const auto& a : list) ids.push_back(a->GetTypeId());
    return ids;
}

// The rest of the sector is filled with 0x41, so a match can come only from the bytes given. These
// must not exceed 512, as they are copied over the filling.
std::vector<std::uint8_t> Sector(std::initializer_list<std::uint8_t> head) {
    std::vector<std::uint8_t> s(512, 0x41);
    std::copy(head.begin(), head.end(), s.begin());
    return s;
}

}  // namespace

TEST(AnalyserRegistry, CountsAndOrdersOfTheThreeCollections) {
    RawAnalyserRegistry registry;
    const AnalyserList& all = registry.GetAnalyserList(true);
    ASSERT_EQ(all.size(), 60u);
    EXPECT_EQ(typeid(*all.front()), typeid(File3DSAnalyser));
    EXPECT_EQ(typeid(*all.back()), typeid(FileDMGAnalyser));
    // The MRW analyser can be reached through the magic map but is not a member of this list.
    for (const auto& a : all) EXPECT_NE(typeid(*a), typeid(FileMRWAnalyser));
    // Until the active list is built for a search it has the same size as the full list, though
    // with instances of its own.
    EXPECT_EQ(registry.GetAnalyserList(false).size(), 60u);  // before the first search
    EXPECT_EQ(registry.GetMagicMap().Size(), 91u);
    // The key is the little-endian reading of the bytes 50 4B 03 04, with the first byte lowest.
    EXPECT_EQ(MagicRows().front().key, 0x04034B50u);
    // Every entry is an instance of its own.
    EXPECT_NE(all.front().get(), registry.GetAnalyserList(false).front().get());
}

TEST(AnalyserRegistry, SlowPathOrderForEveryFilter) {
    // The number 33 appears twice because two analysers, for plain and for Unicode HTML, share it.
    const std::vector<int> slowPath = {1, 2, 11, 26, 31, 33, 33, 36, 39, 40, 42, 43, 44, 62, 63, 90};
    std::vector<int> oneTo115;
    for (int id = 1; id <= 115; ++id) oneTo115.push_back(id);
    const std::vector<int> empty;
    // None of these numbers belongs to the slow path, so the result is empty. That differs from an
    // empty or null filter, which selects the whole slow path.
    const std::vector<int> noSlowPath = {35, 1000, 72};
    // The result follows the order of the filter and not that of the table, and 33 brings in both
    // of its analysers.
    const std::vector<int> reversed = {90, 33, 1};
    struct Case {
        const std::vector<int>* filter;
        std::vector<int> expected;
    } cases[] = {
        {&oneTo115, slowPath}, {&empty, slowPath}, {nullptr, slowPath}, {&noSlowPath, {}}, {&reversed, {90, 33, 33, 1}},
    };
    RawAnalyserRegistry registry;
    for (const Case& c : cases) {
        registry.RebuildActiveList(c.filter);
        EXPECT_EQ(TypeIds(registry.GetAnalyserList(false)), c.expected);
    }
    registry.RebuildActiveList(nullptr);
    const AnalyserList& active = registry.GetAnalyserList(false);
    // Without a filter the positions 5 and 6, counted from 0, are the two entries of type 33, and
    // the plain one comes first.
    EXPECT_EQ(typeid(*active[5]), typeid(FileHTMAnalyser));
    EXPECT_EQ(typeid(*active[6]), typeid(FileUnicodeHTMAnalyser));
}

TEST(AnalyserRegistry, RebuildingReplacesTheInstances) {
    RawAnalyserRegistry registry;
    registry.RebuildMagicMap();
    registry.RebuildActiveList(nullptr);
    registry.RebuildMagicMap();
    registry.RebuildActiveList(nullptr);
    // A second build must start afresh. Adding to what was there would give 182 keys and 32
    // analysers.
    EXPECT_EQ(registry.GetMagicMap().Size(), 91u);
    EXPECT_EQ(registry.GetAnalyserList(false).size(), 16u);
}

TEST(AnalyserRegistry, FirstByteDispatchFindsEachKeysAnalyser) {
    RawAnalyserRegistry registry;
    // The pairs that differ only in the last byte show that all four bytes decide: 42 5A 68 31
    // finds an analyser and 42 5A 68 39 does not.
    struct Case {
        std::vector<std::uint8_t> sector;
        const std::type_info* expected;  // null: no analyser
    } cases[] = {
        {Sector({0x50, 0x4B, 0x03, 0x04}), &typeid(FileZIPAnalyser)},
        {Sector({0xFF, 0xD8, 0xFF, 0xE1}), &typeid(FileJPGAnalyser)},
        {Sector({0xFF, 0xD8, 0xFF, 0xDB}), &typeid(FileJPGAnalyser)},
        {Sector({0xFF, 0x57, 0x50, 0x43}), &typeid(FileWPDAnalyser)},
        {Sector({0x00, 0x4D, 0x52, 0x4D}), &typeid(FileMRWAnalyser)},
        {Sector({0x00, 0x00, 0x01, 0xBA}), &typeid(FileMPGAnalyser)},
        {Sector({0x42, 0x5A, 0x68, 0x31}), &typeid(FileDMGAnalyser)},
        {Sector({0x42, 0x5A, 0x68, 0x39}), nullptr},
        {Sector({0xFF, 0xD8, 0xFF, 0xE2}), &typeid(FileJPGAnalyser)},
        {Sector({0xFF, 0xD8, 0xFF, 0xFE}), &typeid(FileJPGAnalyser)},
        {Sector({0xFF, 0xD8, 0xFF, 0xCF}), &typeid(FileJPGAnalyser)},
        {Sector({0xFF, 0xD8, 0xFF, 0xC8}), nullptr},  // not a frame, nor anything a JPEG opens with
        {Sector({0xFF, 0xD8, 0xFF, 0xCC}), nullptr},
        {Sector({0xFF, 0xD8, 0xFF, 0xD9}), nullptr},
        {Sector({0xFF, 0xFF, 0xFF, 0xFF}), nullptr},
        {Sector({0x00, 0x00, 0x00, 0x00}), nullptr},
    };
    for (const Case& c : cases) {
        IRawFileAnalyser* found = registry.GetMagicMap().Find(c.sector);
        if (!c.expected) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(typeid(*found), *c.expected);
    }
    // A view shorter than the four bytes of a key finds nothing, even though these three begin a
    // known one.
    const std::array<std::uint8_t, 3> shortView = {0x50, 0x4B, 0x03};
    EXPECT_EQ(registry.GetMagicMap().Find(shortView), nullptr);
}

TEST(AnalyserRegistry, AllListFindsAnalysersByTheir16BitType) {
    RawAnalyserRegistry registry;
    ASSERT_NE(registry.FindInAll(35), nullptr);
    EXPECT_EQ(typeid(*registry.FindInAll(35)), typeid(FileJPGAnalyser));
    EXPECT_EQ(typeid(*registry.FindInAll(33)), typeid(FileHTMAnalyser));  // the first of two
    EXPECT_EQ(registry.FindInAll(-1), nullptr);  // APE and user signatures have no type of their own
    // This is -1 cut to 16 bits, so an analyser without a type is not found under either form.
    EXPECT_EQ(registry.FindInAll(0xFFFF), nullptr);
    EXPECT_EQ(registry.FindInAll(102), nullptr);  // MRW is not a member
}

// What the analysers remember lasts for one search: within it the registry's
// ZIP analysers share the archive sized last (a member header inside it is
// no archive of its own, whichever instance meets it), and the next search
// starts with nothing remembered and the limits it was given.
TEST(AnalyserRegistry, TheArchiveSizedLastIsSharedWithinASearchAndForgottenAtTheNext) {
    // The second member's local header starts sector 1.
    const qvtest::ZipArchive archive{{{"a.txt", std::string(512 - 30 - 5, 'a')}, {"b.txt", "second member"}}, ""};
    // A local header of 30 bytes, a name of 5 and 477 bytes of content make exactly 512.
    ASSERT_EQ(qvtest::ZipMemberOffset(archive, 1), 512u);
    std::vector<std::uint8_t> bytes = qvtest::BuildZip(archive);
    // Pads the device to 64 sectors with zeros, so the size found has to come from the archive and
    // not from the end of the data.
    bytes.resize(64 * 512, 0);
    CMemoryStorageDevice device(bytes);

    RawAnalyserRegistry registry(MagicRows(), SlowPathRows(), AllAnalyserMakers());
    registry.BeginSearch(CarveLimits{});
    IRawFileAnalyser* keyed = registry.GetMagicMap().Find(bytes);
    IRawFileAnalyser* listed = registry.FindInAll(72);
    // The two must be different instances, or the test would not show that they share anything.
    ASSERT_TRUE(keyed && listed && keyed != listed);
    // Each call uses a new record, so whatever carries over from one call to the next is held by
    // the analysers.
    const auto size = [&](IRawFileAnalyser& zip, std::int64_t start) {
        CRawFileInfo record;
        record.SetStartSector(start);
        SizeByWalk(zip, &record, &device);
        return record.GetSize();
    };
    // Must run before the check below, which depends on this archive having been sized.
    EXPECT_EQ(size(*keyed, 0), static_cast<std::int64_t>(qvtest::BuildZip(archive).size()));
    EXPECT_EQ(size(*listed, 1), 0);  // a member of the archive sized last

    registry.BeginSearch(CarveLimits{100});
    EXPECT_EQ(size(*listed, 1), 100);  // sized as an archive of its own, cut at the new limit
}
