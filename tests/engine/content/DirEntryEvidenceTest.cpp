// Directory-entry evidence: which entries are recorded, and how they are
// counted against a candidate partition and the carved-file store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/content/DirEntryEvidence.h"
#include "engine/content/FileTypeIdLookup.h"
#include "engine/search/CRawFileStore.h"
#include "engine/search/CSearchedPartitionInfo.h"

namespace {

// A stand-in for the carving's table: "jpg" is type 7, "doc" type 9.
int ExtensionType(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (name.size() <= 2 || dot == std::string_view::npos || dot == 0) return 0;
    const std::string_view ext = name.substr(dot + 1);
    return ext == "jpg" ? 7 : ext == "doc" ? 9 : 0;
}
int Narrow(const char* name, int length) { return ExtensionType(std::string_view(name, length)); }
int Wide(const char16_t* name, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s.push_back(name[i] < 128 ? static_cast<char>(name[i]) : '?');
    return ExtensionType(s);
}

const FileTypeIdLookup kLookup{&Wide, &Narrow};

TEST(DirEntryEvidence, RecordsOnlyKnownTypesAndValidPlaces) {
    struct Case {
        const char* name;
        std::int64_t cluster, sector;
        bool recorded;
    } cases[] = {
        {"photo.jpg", 12, 5000, true}, {"photo.jpg", -1, 5000, false}, {"photo.jpg", 12, -1, false},
        {"notes", 12, 5000, false},     {".jpg", 12, 5000, false},      {"a.doc", 0, 0, true},
    };
    for (const Case& c : cases) {
        DirEntryEvidence narrow;
        EXPECT_EQ(narrow.SetFromFileNameA(kLookup, c.name, static_cast<int>(std::strlen(c.name)), c.cluster, c.sector),
                  c.recorded)
            << c.name;
        std::u16string wide(c.name, c.name + std::strlen(c.name));
        DirEntryEvidence w;
        EXPECT_EQ(w.SetFromFileNameW(kLookup, wide.c_str(), static_cast<std::uint8_t>(wide.size()), c.cluster, c.sector),
                  c.recorded)
            << c.name;
        if (c.recorded) {
            EXPECT_EQ(w.GetFirstCluster(), c.cluster);
            EXPECT_EQ(w.GetEntrySector(), c.sector);
            EXPECT_EQ(w.GetTypeId(), ExtensionType(c.name));
        } else {
            EXPECT_EQ(w.GetTypeId(), 0) << "unchanged";
            EXPECT_EQ(w.GetFirstCluster(), -1);
        }
    }
}

TEST(DirEntryEvidence, CountsMatchesInsideThePartitionOnly) {
    CSearchedPartitionInfo partition;
    partition.SetClusterBaseSector(15);
    partition.SetSectorsPerCluster(2);
    partition.SetTotalSectors(50);
    CRawFileStore store;
    auto carve = [&](std::int64_t sector, int type) {
        auto r = std::make_unique<CRawFileInfo>();
        r->startSector = sector;
        r->typeId = type;
        store.Add(std::move(r));
    };
    carve(15 + 2 * 3, 7);  // a JPEG where cluster 3 starts
    carve(15 + 2 * 4, 7);  // a JPEG where cluster 4 starts
    carve(15 + 2 * 1, 7);  // a JPEG where the entry below the partition points

    DirEntryEvidenceList list;
    list.AddNarrow("b.jpg", 5, 3, 20);
    EXPECT_TRUE(list.Records().empty()) << "without the scan's look-up no name promises a type";
    list.SetLookup(kLookup);
    list.AddNarrow("a.jpg", 5, 1, 10);   // entry below the partition: skipped
    list.AddNarrow("b.jpg", 5, 3, 20);   // match
    list.AddNarrow("c.doc", 5, 4, 30);   // carved file of another type
    list.AddNarrow("d.jpg", 5, 40, 31);  // data sector past the partition
    list.AddNarrow("e", 1, 4, 32);       // unknown type: not even recorded
    list.AddNarrow("f.jpg", 5, 4, 90);   // entry past the end: the walk stops here
    list.AddNarrow("g.jpg", 5, 4, 40);   // after the stop, never examined
    ASSERT_EQ(list.Records().size(), 6u);
    EXPECT_EQ(list.CountTypeMatches(store, partition), 1);
    EXPECT_EQ(partition.typeMatchCount, 1);
    list.Clear();
    EXPECT_TRUE(list.Records().empty());
}

}  // namespace
