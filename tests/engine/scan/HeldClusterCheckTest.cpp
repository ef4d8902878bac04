// Which files may not hold their own bytes: clusters the volume's allocation
// map or a present file gives to others, deleted files recorded as changed
// later, claims nothing recorded can order, present files that cross, a map
// that cannot tell; times never decide, and two names of one file are one
// file only when nothing tells them apart. Where deleted files share a
// claim, their own bytes decide: the one whose bytes check holds it, both
// or neither checking leaves both marked; a name never decides. Cut at the
// file's size and valid data, never counting a cluster twice, never marking
// a folder.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "engine/IDataRunList.h"
#include "engine/content/CheckPool.h"
#include "engine/scan/StopToken.h"
#include "engine/search/ClusterStartReader.h"
#include "engine/search/HeldClusterCheck.h"
#include "tests/engine/TestFileProperties.h"
#include "tests/storage/ZeroFillingDevice.h"

namespace {

constexpr std::int64_t kCluster = 1024;

struct FileSpec {
    const char* name;
    bool deleted;
    std::int64_t size;
    std::vector<DataRun> runs;
    std::uint64_t time = 100;  // last written
    std::uint16_t attributes = 0;
    std::int64_t changeOrder = 0;
    std::uint64_t created = 50;
    std::int64_t record = -1;
};

platform::RefPtr<TestFileProperties> Make(const FileSpec& f) {
    auto p = TestFileProperties::Make(f.name, f.size, f.attributes);
    p->state = f.deleted ? kStateDeleted : 0;
    p->times[0] = f.created;
    p->times[1] = f.time;
    p->changeOrder = f.changeOrder;
    p->recordKey = f.record;
    CNoneResidentNTFSDataRunList list;
    for (const DataRun& r : f.runs) list.AddRun(r);
    p->runs = PackedDataRuns::Pack(&list);
    return p;
}

// What a file's mark should say.
struct Expected {
    std::int64_t held = 0;
    std::int64_t shared = 0;
    bool unchecked = false;
    bool firstHeld = false;
};

// A map that knows the used clusters given, or cannot tell at all.
HeldClusterCheck::AllocationCount MapOf(const std::set<std::int64_t>* used) {
    return [used](std::int64_t first, std::int64_t count) -> std::optional<std::int64_t> {
        if (!used) return std::nullopt;
        std::int64_t n = 0;
        for (std::int64_t k = first; k < first + count; ++k) n += used->contains(k);
        return n;
    };
}

enum class Map { kNone, kKnown, kCannotTell };

// The carving as the check sees it: bytes that open with 'J' or 'P' are of
// a format with a check, which they pass when every byte is that letter and
// fail otherwise, except that 'u' bytes after them are bytes after the
// format's end that nothing knows; 'S' is a format whose check only walks
// its blocks; other bytes, or bytes that do not read, have no check.
CarvingServices LetterFormats() {
    CarvingServices carving;
    carving.contentCheck = [](IContentSource& bytes, const StopToken*) {
        ContentCheckResult result;
        std::vector<std::uint8_t> all(static_cast<std::size_t>(bytes.Size()));
        if (all.empty() || !bytes.Read(0, all) || (all[0] != 'J' && all[0] != 'P' && all[0] != 'S')) return result;
        result.format = all[0] == 'J' ? "JPEG" : all[0] == 'P' ? "PDF" : "MP3";
        const auto other = std::find_if(all.begin(), all.end(), [&](std::uint8_t b) { return b != all[0]; });
        if (other != all.end() && std::all_of(other, all.end(), [](std::uint8_t b) { return b == 'u'; })) {
            result.verdict = ContentVerdict::kStructureOnly;
            result.unknownTailAt = other - all.begin();
            result.endsAt = bytes.Size();
            return result;
        }
        const ContentVerdict passes = all[0] == 'S' ? ContentVerdict::kStructureOnly : ContentVerdict::kWhole;
        result.verdict = other == all.end() ? passes : ContentVerdict::kBroken;
        if (other != all.end()) result.stopsAt = other - all.begin();
        return result;
    };
    return carving;
}

// A volume whose clusters are filled with the letters given ("": the
// cluster does not read); every other cluster holds zeros. The checks read
// it from the check pool's threads, several at once.
HeldClusterCheck::StartBytes VolumeOf(const std::map<std::int64_t, std::string>& letters,
                                      std::set<std::int64_t>& read) {
    static std::mutex readLock;
    return {LetterFormats(), [&letters, &read](std::int64_t offset, std::span<std::uint8_t> out) {
                const std::lock_guard hold(readLock);
                for (std::size_t i = 0; i < out.size(); ++i) {
                    const std::int64_t cluster = (offset + static_cast<std::int64_t>(i)) / kCluster;
                    read.insert(cluster);
                    const auto found = letters.find(cluster);
                    if (found != letters.end() && found->second.empty()) return false;
                    out[i] = found == letters.end() ? 0 : static_cast<std::uint8_t>(found->second[0]);
                }
                return true;
            }};
}

TEST(HeldClusterCheck, MarksWhatEvidenceShowsAndNothingTimesSay) {
    ScopedTestKinds kinds;
    struct Case {
        const char* what;
        std::vector<FileSpec> files;
        std::set<std::int64_t> allocated;  // the map's used clusters
        Map map;
        std::vector<Expected> expected;  // per file, in order
        // Letters of clusters; when given, the check reads only clusters of
        // files that share a claim.
        std::map<std::int64_t, std::string> letters = {};
        bool readsNothing = false;
    };
    const Case cases[] = {
        {"a deleted file in free clusters is left alone", {{"a", true, 3000, {{10, 3}}}}, {1, 2}, Map::kKnown, {{}}},
        {"clusters the map gives away count", {{"a", true, 3000, {{10, 3}}}}, {11, 12}, Map::kKnown, {{2}}},
        {"only clusters the size covers are asked", {{"a", true, 1500, {{10, 4}}}}, {12, 13}, Map::kKnown, {{}}},
        {"a sparse run takes no cluster", {{"a", true, 3000, {{DataRun::kSparse, 2}, {10, 1}}}}, {0, 1}, Map::kKnown,
         {{}}},
        {"without a map a deleted file is unchecked, and a present file's extents still count",
         {{"live", false, 8000, {{20, 8}}}, {"a", true, 4096, {{18, 4}}}}, {}, Map::kNone, {{}, {2, 0, true}}},
        {"a map that cannot tell leaves the file unchecked", {{"a", true, 3000, {{10, 3}}}}, {}, Map::kCannotTell,
         {{0, 0, true}}},
        {"a cluster in the map and a present file counts once",
         {{"live", false, 2048, {{11, 2}}}, {"a", true, 4096, {{10, 4}}}}, {11, 12, 13}, Map::kKnown, {{}, {3}}},
        {"of two deleted claimants, newer times decide nothing: both share",
         {{"old", true, 4096, {{10, 4}}, 100}, {"new", true, 2048, {{12, 2}}, 200}}, {}, Map::kKnown,
         {{0, 2}, {0, 2}}},
        {"the same times and a lower start decide nothing either",
         {{"one", true, 4096, {{10, 4}}, 100}, {"two", true, 2048, {{12, 2}}, 100}}, {}, Map::kKnown,
         {{0, 2}, {0, 2}}},
        {"the record changed later holds the clusters",
         {{"old", true, 4096, {{10, 4}}, 900, 0, 5}, {"new", true, 2048, {{12, 2}}, 100, 0, 9}}, {}, Map::kKnown,
         {{2}, {}}},
        {"a change order both share decides nothing",
         {{"one", true, 4096, {{10, 4}}, 100, 0, 7}, {"two", true, 2048, {{12, 2}}, 100, 0, 7}}, {}, Map::kKnown,
         {{0, 2}, {0, 2}}},
        {"a claimant without a change order decides nothing",
         {{"one", true, 4096, {{10, 4}}, 100, 0, 7}, {"two", true, 2048, {{12, 2}}, 100, 0, 0}}, {}, Map::kKnown,
         {{0, 2}, {0, 2}}},
        {"clusters the map gives away are held, whoever else claims them",
         {{"one", true, 4096, {{10, 4}}}, {"two", true, 4096, {{12, 4}}}}, {13}, Map::kKnown, {{1, 1}, {1, 1}}},
        {"two deleted names of one file mark nothing",
         {{"moved", true, 4096, {{10, 4}}, 100}, {"#oved", true, 4096, {{10, 4}}, 100}}, {}, Map::kKnown, {{}, {}}},
        {"names alike but for the creation time are two files",
         {{"one", true, 4096, {{10, 4}}, 100, 0, 0, 50}, {"two", true, 4096, {{10, 4}}, 100, 0, 0, 51}}, {},
         Map::kKnown, {{0, 4}, {0, 4}}},
        {"a deleted name of a present file marks nothing",
         {{"live", false, 4096, {{10, 4}}}, {"old name", true, 4096, {{10, 4}}}}, {10, 11, 12, 13}, Map::kKnown,
         {{}, {}}},
        {"present files under other names naming the same clusters are cross-linked, not one file",
         {{"x", false, 4096, {{10, 4}}}, {"y", false, 4096, {{10, 4}}}, {"#ld", true, 4096, {{10, 4}}}}, {10, 11, 12, 13},
         Map::kKnown, {{0, 4}, {0, 4}, {4, 0, false, true}}},
        {"one present file found twice is one file", {{"x", false, 4096, {{10, 4}}}, {"x", false, 4096, {{10, 4}}}},
         {10, 11, 12, 13}, Map::kKnown, {{}, {}}},
        {"present files whose extents cross are both marked",
         {{"a", false, 4096, {{10, 4}}}, {"b", false, 4096, {{12, 4}}}, {"c", false, 2048, {{20, 2}}}},
         {10, 11, 12, 13, 14, 15, 20, 21}, Map::kKnown, {{0, 2}, {0, 2}, {}}},
        {"a folder is never marked, but its clusters are claimed",
         {{"dir", true, 0, {{30, 1}}, 300, kAttrFolder}, {"a", true, 2048, {{29, 2}}, 100}}, {}, Map::kKnown,
         {{}, {0, 1}}},
        {"a present file alone is never marked", {{"live", false, 2048, {{10, 2}}}}, {10, 11}, Map::kKnown, {{}}},
        {"names alike but without a creation time are two files",
         {{"one", true, 4096, {{10, 4}}, 100, 0, 0, 0}, {"two", true, 4096, {{10, 4}}, 100, 0, 0, 0}}, {},
         Map::kKnown, {{0, 4}, {0, 4}}},
        {"names alike but for the modification time are two files",
         {{"one", true, 4096, {{10, 4}}, 100}, {"two", true, 4096, {{10, 4}}, 102}}, {}, Map::kKnown,
         {{0, 4}, {0, 4}}},
        {"names of two records are two files, whatever their times",
         {{"one", true, 4096, {{10, 4}}, 100, 0, 0, 50, 7}, {"two", true, 4096, {{10, 4}}, 100, 0, 0, 50, 9}}, {},
         Map::kKnown, {{0, 4}, {0, 4}}},
        {"names of one record are one file",
         {{"one", true, 4096, {{10, 4}}, 100, 0, 0, 50, 7}, {"two", true, 4096, {{10, 4}}, 100, 0, 0, 50, 7}}, {},
         Map::kKnown, {{}, {}}},
        {"a deleted file whose first cluster the map gives away says so",
         {{"a", true, 3000, {{10, 3}}}}, {10}, Map::kKnown, {{1, 0, false, true}}},
        {"a deleted file whose first cluster a present file holds says so",
         {{"live", false, 1024, {{10, 1}}}, {"a", true, 3000, {{10, 3}}}}, {10}, Map::kKnown,
         {{}, {1, 0, false, true}}},
        {"of two claimants the one whose bytes check holds the clusters, whatever the names promise",
         {{"report.pdf", true, 4096, {{10, 4}}}, {"photo.jpg", true, 3072, {{10, 3}}}}, {}, Map::kKnown,
         {{3, 0, false, true}, {}}, {{10, "P"}, {11, "P"}, {12, "P"}, {13, "J"}}},
        {"both claimants' bytes check, the longer only past the other's end: the one ending at its size holds",
         {{"older.jpg", true, 4096, {{10, 4}}}, {"newer.jpg", true, 3072, {{10, 3}}}}, {}, Map::kKnown,
         {{3, 0, false, true}, {}}, {{10, "J"}, {11, "J"}, {12, "J"}, {13, "J"}}},
        {"the same, the claimants listed the other way round",
         {{"newer.jpg", true, 3072, {{10, 3}}}, {"older.jpg", true, 4096, {{10, 4}}}}, {}, Map::kKnown,
         {{}, {3, 0, false, true}}, {{10, "J"}, {11, "J"}, {12, "J"}, {13, "J"}}},
        {"both check and neither opens with the other's bytes: both in doubt",
         {{"a.jpg", true, 4096, {{10, 4}}}, {"b.jpg", true, 3072, {{11, 3}}}}, {}, Map::kKnown, {{0, 3}, {0, 3}},
         {{10, "J"}, {11, "J"}, {12, "J"}, {13, "J"}}},
        {"both check over the same clusters in another order: both in doubt",
         {{"a.jpg", true, 4096, {{13, 1}, {10, 3}}}, {"b.jpg", true, 3072, {{10, 3}}}}, {}, Map::kKnown,
         {{0, 3}, {0, 3}}, {{10, "J"}, {11, "J"}, {12, "J"}, {13, "J"}}},
        {"a claimant whose blocks only walk takes no cluster from one that has no check",
         {{"song.mp3", true, 4096, {{10, 4}}}, {"notes.txt", true, 4096, {{10, 4}}, 100, 0, 0, 51}}, {},
         Map::kKnown, {{0, 4}, {0, 4}}, {{10, "S"}, {11, "S"}, {12, "S"}, {13, "S"}}},
        {"a claimant whose blocks only walk gives its clusters up to one verified whole",
         {{"song.mp3", true, 4096, {{10, 4}}}, {"photo.jpg", true, 2048, {{12, 2}}}}, {}, Map::kKnown,
         {{2}, {}}, {{10, "S"}, {11, "S"}, {12, "J"}, {13, "J"}}},
        {"neither claimant's bytes have a check: both in doubt",
         {{"a.jpg", true, 4096, {{10, 4}}}, {"b.pdf", true, 3072, {{10, 3}}}}, {}, Map::kKnown, {{0, 3}, {0, 3}},
         {{10, "?"}}},
        {"bytes that do not read decide nothing",
         {{"a.jpg", true, 4096, {{10, 4}}}, {"b.pdf", true, 3072, {{10, 3}}}}, {}, Map::kKnown, {{0, 3}, {0, 3}},
         {{10, "P"}, {11, ""}, {12, "P"}, {13, "J"}}},
        {"what the map gives away stays held, whatever the bytes say",
         {{"a.jpg", true, 4096, {{10, 4}}}, {"b.pdf", true, 3072, {{10, 3}}}}, {11}, Map::kKnown,
         {{3, 0, false, true}, {1}}, {{10, "P"}, {11, "P"}, {12, "P"}, {13, "J"}}},
        {"a file starting inside an older file's guessed run holds what its bytes check",
         {{"old.jpg", true, 6144, {{10, 6}}}, {"new.jpg", true, 4096, {{12, 4}}}}, {}, Map::kKnown, {{4}, {}},
         {{10, "J"}, {11, "J"}, {12, "P"}, {13, "P"}, {14, "P"}, {15, "P"}}},
        {"a compressed claimant's clusters hold its stored form: read as they lie they decide nothing",
         {{"packed.jpg", true, 4096, {{10, 4}}, 100, kAttrCompressed}, {"b.jpg", true, 3072, {{12, 2}, {20, 1}}}},
         {}, Map::kKnown, {{0, 2}, {0, 2}}, {{10, "J"}, {11, "J"}, {12, "J"}, {13, "J"}, {20, "?"}}},
        {"claims no other file shares are not read",
         {{"a.jpg", true, 4096, {{10, 4}}}, {"b.pdf", true, 4096, {{20, 4}}}}, {}, Map::kKnown, {{}, {}},
         {{10, "J"}, {20, "P"}}, true},
        {"a present file's clusters are never given by the bytes",
         {{"x.jpg", false, 4096, {{10, 4}}}, {"a.pdf", true, 3072, {{10, 3}}}}, {10, 11, 12, 13}, Map::kKnown,
         {{}, {3, 0, false, true}}, {{10, "P"}, {11, "P"}, {12, "P"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<platform::RefPtr<TestFileProperties>> props;
        HeldClusterCheck check(kCluster);
        std::set<std::int64_t> read;
        check.ReadStarts(VolumeOf(c.letters, read));
        for (const FileSpec& f : c.files) {
            props.push_back(Make(f));
            check.Add(props.back().get());
        }
        HeldClusterCheck::AllocationCount map;
        if (c.map != Map::kNone) map = MapOf(c.map == Map::kKnown ? &c.allocated : nullptr);
        std::size_t expectedMarked = 0, expectedUnchecked = 0;
        for (const Expected& e : c.expected) {
            expectedMarked += e.held > 0 || e.shared > 0 || e.unchecked || e.firstHeld;
            expectedUnchecked += e.unchecked;
        }
        const HeldClusterCheck::Result result = check.Mark(map);
        if (c.readsNothing) {
            EXPECT_TRUE(read.empty()) << "read " << read.size() << " clusters";
        }
        EXPECT_EQ(result.marked, expectedMarked);
        EXPECT_EQ(result.unchecked, expectedUnchecked);
        for (std::size_t i = 0; i < props.size(); ++i) {
            SCOPED_TRACE(c.files[i].name);
            const ClusterDoubt& doubt = props[i]->GetClusterDoubt();
            EXPECT_EQ(doubt.held, c.expected[i].held);
            EXPECT_EQ(doubt.shared, c.expected[i].shared);
            EXPECT_EQ(doubt.unchecked, c.expected[i].unchecked);
            EXPECT_EQ(doubt.firstHeld, c.expected[i].firstHeld);
            EXPECT_EQ((props[i]->GetState() & kStateDamaged) != 0, doubt.Any());
            EXPECT_EQ(doubt.setDamaged, doubt.Any());
        }
    }
}

// The claimants' bytes come from the device, strictly and within the
// volume: one sector that does not read, or a cluster past the volume's end,
// decides nothing, where a zero-filled read would still let them check. A
// stop of the scan leaves nothing to read: the claims stay undecided.
// Bytes after a format's end that nothing knows leave a file not checked;
// but where they follow a rival claimant's whole file, read over its
// clusters, they are decidedly not the file's: of the two, the one ending at
// its stated size holds the clusters, the other does not check from the
// rival's end on.
TEST(HeldClusterCheck, BytesPastARivalsEndAreNotTheLongerFilesOwn) {
    ScopedTestKinds kinds;
    const std::map<std::int64_t, std::string> letters{{10, "J"}, {11, "J"}, {12, "J"}, {13, "u"}};
    for (const bool newerFirst : {false, true}) {
        SCOPED_TRACE(newerFirst ? "the newer file added first" : "the older file added first");
        std::set<std::int64_t> read;
        HeldClusterCheck check(kCluster);
        check.ReadStarts(VolumeOf(letters, read));
        auto older = Make({"older.jpg", true, 4096, {{10, 4}}});
        auto newer = Make({"newer.jpg", true, 3072, {{10, 3}}});
        check.Add((newerFirst ? newer : older).get());
        check.Add((newerFirst ? older : newer).get());
        const std::set<std::int64_t> none;
        check.Mark(MapOf(&none));
        const ClusterDoubt& o = older->GetClusterDoubt();
        const ClusterDoubt& n = newer->GetClusterDoubt();
        EXPECT_FALSE(n.Any());
        EXPECT_EQ(n.content.verdict, ContentVerdict::kWhole);
        EXPECT_EQ(o.held, 3);
        EXPECT_EQ(o.content.verdict, ContentVerdict::kBroken);
        EXPECT_EQ(o.content.stopsAt, 3072);
    }
}

TEST(HeldClusterCheck, ClaimantsAreReadWholeFromTheDeviceOrDecideNothing) {
    ScopedTestKinds kinds;
    constexpr std::int64_t kBase = 8, kPerCluster = kCluster / 512;
    struct Case {
        const char* what;
        bool sectorBad;
        std::int64_t volumeClusters;
        bool decided;
        bool stopped = false;
    };
    const Case cases[] = {
        {"the clusters read", false, 100, true},
        {"a sector of the claim does not read", true, 100, false},
        {"the claim reaches past the volume", false, 12, false},
        {"the scan was stopped", false, 100, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storage_test::ZeroFillingDevice device(std::vector<std::uint8_t>(64 * kCluster, 0));
        // b's three clusters hold its letter; a's fourth another one.
        for (std::int64_t cluster = 10; cluster < 14; ++cluster)
            std::fill_n(device.Bytes().begin() + (kBase + cluster * kPerCluster) * 512, kCluster,
                        static_cast<std::uint8_t>(cluster < 13 ? 'P' : 'J'));
        if (c.sectorBad) device.SetBad(kBase + 12 * kPerCluster + 1);
        auto a = Make({"a.jpg", true, 4096, {{10, 4}}});
        auto b = Make({"b.pdf", true, 3072, {{10, 3}}});
        HeldClusterCheck check(kCluster);
        auto stop = std::make_shared<StopToken>();
        if (c.stopped) stop->RequestStop();
        check.ReadStarts(ClusterStartReader(device, kBase, kPerCluster, c.volumeClusters, LetterFormats(), stop));
        check.Add(a.get());
        check.Add(b.get());
        const std::set<std::int64_t> none;
        check.Mark(MapOf(&none));
        EXPECT_EQ(a->GetClusterDoubt().held, c.decided ? 3 : 0);
        EXPECT_EQ(a->GetClusterDoubt().shared, c.decided ? 0 : 3);
        EXPECT_EQ(b->GetClusterDoubt().shared, c.decided ? 0 : 3);
        EXPECT_EQ(b->GetClusterDoubt().Any(), !c.decided);
        EXPECT_TRUE(b->GetClusterDoubt().guessed) << "a shared claim leaves the place to the bytes";
    }
}

// A stop that ends the claimants' checks part way decides no claim: the
// claimant checked before it must not take the clusters from one the stop
// left unchecked. Mark runs on a pool thread here, which checks in the
// files' order on that thread, so the stop lands between the two checks.
TEST(HeldClusterCheck, AStopBetweenTheClaimantsChecksDecidesNoClaim) {
    ScopedTestKinds kinds;
    for (bool stopMidway : {false, true}) {
        SCOPED_TRACE(stopMidway ? "stopped after the first claimant's check" : "not stopped");
        auto a = Make({"a.pdf", true, 3072, {{10, 3}}, 100});
        auto b = Make({"b.pdf", true, 3072, {{10, 3}}, 200});
        auto stop = std::make_shared<StopToken>();
        std::int64_t readSoFar = 0;  // one thread reads: Mark's
        HeldClusterCheck check(kCluster);
        check.ReadStarts({LetterFormats(),
                          [&](std::int64_t, std::span<std::uint8_t> out) {
                              // The user's stop comes once the first claimant's bytes were read.
                              if (stopMidway && readSoFar >= 3 * kCluster) {
                                  stop->RequestStop();
                                  return false;
                              }
                              std::fill(out.begin(), out.end(), 'P');
                              readSoFar += static_cast<std::int64_t>(out.size());
                              return true;
                          },
                          stop});
        check.Add(a.get());
        check.Add(b.get());
        const std::set<std::int64_t> none;
        CheckPool::Shared().Run([&] { check.Mark(MapOf(&none)); }).get();
        for (TestFileProperties* p : {a.get(), b.get()}) {
            SCOPED_TRACE(p->GetName());
            EXPECT_EQ(p->GetClusterDoubt().held, 0) << "nothing decided that another file holds its clusters";
            EXPECT_EQ(p->GetClusterDoubt().shared, 3);
        }
    }
}

// The claimants' checks run on the check pool's threads, never on the
// scan's, and each file takes its own check's answer, as a serial run
// gives them: pairs of deleted files claiming one start, whose bytes decide
// three ways (the shorter file's bytes check and the longer's do not; both
// check and the longer one ends at the shorter's size; none read). A stop
// during one check leaves that file undecided and no answer misplaced.
TEST(HeldClusterCheck, ClaimantsAreCheckedOnThePoolInTheFilesOrder) {
    ScopedTestKinds kinds;
    constexpr int kPairs = 48;
    std::map<std::int64_t, std::string> letters;
    std::vector<FileSpec> files;
    std::vector<std::string> names;
    for (int k = 0; k < kPairs; ++k) {
        const std::int64_t at = 10 + 100 * k;
        for (std::int64_t c = at; c < at + 4; ++c)
            letters[c] = k % 3 == 2 ? "" : (k % 3 == 0 && c == at + 3) ? "J" : "P";
        names.push_back("a" + std::to_string(k) + ".jpg");
        names.push_back("b" + std::to_string(k) + ".pdf");
    }
    for (int k = 0; k < kPairs; ++k) {
        const std::int64_t at = 10 + 100 * k;
        files.push_back({names[2 * k].c_str(), true, 4 * kCluster, {{at, 4}}});
        files.push_back({names[2 * k + 1].c_str(), true, 3 * kCluster, {{at, 3}}});
    }
    for (const int stopAt : {-1, kPairs / 2}) {
        SCOPED_TRACE(stopAt < 0 ? "not stopped" : "stopped");
        std::set<std::int64_t> read;
        HeldClusterCheck::StartBytes starts = VolumeOf(letters, read);
        auto stop = std::make_shared<StopToken>();
        starts.stop = stop;
        std::mutex lock;
        std::set<std::thread::id> threads;
        const CarvingServices letterFormats = starts.carving;
        starts.carving.contentCheck = [&](IContentSource& bytes, const StopToken* stopToken) {
            const ContentCheckResult result = letterFormats.CheckContent(bytes, stopToken);
            const std::lock_guard hold(lock);
            threads.insert(std::this_thread::get_id());
            return result;
        };
        std::vector<platform::RefPtr<TestFileProperties>> props;
        HeldClusterCheck check(kCluster);
        for (const FileSpec& f : files) {
            props.push_back(Make(f));
            check.Add(props.back().get());
        }
        if (stopAt >= 0) {
            // The stop comes as the check of pair stopAt's longer file reads.
            const auto inner = starts.readAt;
            starts.readAt = [inner, stop, stopAt](std::int64_t offset, std::span<std::uint8_t> out) {
                const std::int64_t last = (10 + 100 * stopAt + 3) * kCluster;
                if (offset < last + kCluster && offset + static_cast<std::int64_t>(out.size()) > last)
                    stop->RequestStop();
                return inner(offset, out);
            };
        }
        check.ReadStarts(starts);
        const std::set<std::int64_t> none;
        check.Mark(MapOf(&none));
        {
            const std::lock_guard hold(lock);
            EXPECT_FALSE(threads.empty());
            EXPECT_FALSE(threads.contains(std::this_thread::get_id())) << "a check ran on the scan's thread";
        }
        for (int k = 0; k < kPairs; ++k) {
            SCOPED_TRACE(k);
            const int shape = k % 3;
            const ClusterDoubt& a = props[2 * k]->GetClusterDoubt();
            const ClusterDoubt& b = props[2 * k + 1]->GetClusterDoubt();
            // Each answer is the file's own: the shorter file's bytes are
            // whole; the longer one's break at the shorter one's size (its
            // own bytes, or the end it shares); unread bytes tell nothing.
            const auto verdictOf = [](const ClusterDoubt& d) { return d.content.verdict; };
            if (a.contentRan) {
                if (shape == 2) {
                    EXPECT_EQ(verdictOf(a), ContentVerdict::kNotChecked);
                } else if (stopAt < 0 || shape == 0) {
                    EXPECT_EQ(verdictOf(a), ContentVerdict::kBroken);
                    EXPECT_EQ(a.content.stopsAt, 3 * kCluster);
                } else {
                    // Stopped before the shorter one's check: whole as read.
                    EXPECT_NE(verdictOf(a), ContentVerdict::kNotChecked);
                }
            }
            if (b.contentRan) {
                EXPECT_EQ(verdictOf(b), shape == 2 ? ContentVerdict::kNotChecked : ContentVerdict::kWhole);
            }
            if (stopAt == k) {
                EXPECT_FALSE(a.contentRan) << "a check the stop cut short decides nothing";
            }
            if (stopAt >= 0) continue;
            // Not stopped: every file checked, and the shorter one holds
            // where its bytes alone check.
            EXPECT_TRUE(a.contentRan && b.contentRan);
            const bool decided = a.held == 3 && a.shared == 0 && !b.Any();
            const bool undecided = a.shared == 3 && b.shared == 3;
            EXPECT_TRUE(shape == 2 ? undecided : decided);
        }
    }
}

// Names that only times and a size join may be two files written into one
// first cluster within a second: each deleted one's place is guessed, so
// that only its bytes make it whole. Names of one record are one file; as
// every deleted file, only their bytes can say they are still there, but
// their place is their records', not a guess.
TEST(HeldClusterCheck, NamesOnlyTimesJoinShareAGuessedPlace) {
    ScopedTestKinds kinds;
    // What says a file is whole: its records (a present file), or its bytes
    // because its place is guessed, or its bytes because it was deleted.
    enum class Decides { kRecords, kBytesPlaceGuessed, kBytesDeleted };
    struct Case {
        const char* what;
        std::vector<FileSpec> files;
        std::vector<Decides> decides;  // per file
    };
    const Case cases[] = {
        {"two deleted names of one size, first cluster and times",
         {{"one.jpg", true, 4096, {{10, 4}}}, {"two.jpg", true, 4096, {{10, 4}}}},
         {Decides::kBytesPlaceGuessed, Decides::kBytesPlaceGuessed}},
        {"a deleted name of a present file",
         {{"live.jpg", false, 4096, {{10, 4}}}, {"old.jpg", true, 4096, {{10, 4}}}},
         {Decides::kRecords, Decides::kBytesPlaceGuessed}},
        {"names of one record", {{"a", true, 4096, {{10, 4}}, 100, 0, 0, 50, 7}, {"b", true, 4096, {{10, 4}}, 100, 0, 0, 50, 7}},
         {Decides::kBytesDeleted, Decides::kBytesDeleted}},
        {"a deleted file alone", {{"alone.jpg", true, 4096, {{10, 4}}}}, {Decides::kBytesDeleted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<platform::RefPtr<TestFileProperties>> props;
        HeldClusterCheck check(kCluster);
        for (const FileSpec& f : c.files) {
            props.push_back(Make(f));
            check.Add(props.back().get());
        }
        const std::set<std::int64_t> used{10, 11, 12, 13};
        const std::set<std::int64_t> none;
        check.Mark(MapOf(c.files.front().deleted ? &none : &used));
        for (std::size_t i = 0; i < props.size(); ++i) {
            SCOPED_TRACE(c.files[i].name);
            const ClusterDoubt doubt = props[i]->GetClusterDoubt();
            EXPECT_EQ(doubt.guessed, c.decides[i] != Decides::kRecords);
            EXPECT_EQ(doubt.guessed && doubt.recordsOnly, c.decides[i] == Decides::kBytesDeleted);
            EXPECT_FALSE(doubt.Any()) << "names of one file mark nothing";
        }
        // A second Mark over the same files (a deep scan after a quick one)
        // takes a deleted file's mark for what it is, not for a guess.
        HeldClusterCheck again(kCluster);
        for (const auto& p : props) again.Add(p.get());
        again.Mark(MapOf(c.files.front().deleted ? &none : &used));
        for (std::size_t i = 0; i < props.size(); ++i) {
            SCOPED_TRACE(std::string("again: ") + c.files[i].name);
            const ClusterDoubt doubt = props[i]->GetClusterDoubt();
            EXPECT_EQ(doubt.guessed && doubt.recordsOnly, c.decides[i] == Decides::kBytesDeleted);
        }
    }
}

TEST(HeldClusterCheck, AFileItsRecordsMarkedKeepsThatReason) {
    ScopedTestKinds kinds;
    auto damaged = Make({"cut", true, 4096, {{10, 4}}, 100});
    damaged->state |= kStateDamaged;
    auto other = Make({"other", true, 4096, {{12, 4}}, 200});
    HeldClusterCheck check(kCluster);
    check.Add(damaged.get());
    check.Add(other.get());
    EXPECT_EQ(check.Mark(MapOf(nullptr)).marked, 2u);
    EXPECT_FALSE(damaged->GetClusterDoubt().setDamaged) << "its records had marked it";
    EXPECT_TRUE(other->GetClusterDoubt().setDamaged);
    EXPECT_EQ(damaged->GetClusterDoubt().shared, 2);
}

TEST(HeldClusterCheck, ClaimsTooManyToWeighMarkEveryFileThatCrossesAnother) {
    ScopedTestKinds kinds;
    // Each file starts one cluster after the one before and runs as long as
    // there are files: every stretch is claimed by up to all of them.
    constexpr std::int64_t kFiles = 3000;
    std::vector<platform::RefPtr<TestFileProperties>> props;
    HeldClusterCheck check(kCluster);
    for (std::int64_t i = 0; i < kFiles; ++i) {
        props.push_back(Make({"f", true, kFiles * kCluster, {{i, kFiles}}, 100, 0, 0, static_cast<std::uint64_t>(i)}));
        check.Add(props.back().get());
    }
    auto apart = Make({"apart", true, 2 * kCluster, {{10 * kFiles, 2}}});
    check.Add(apart.get());
    const std::set<std::int64_t> none;
    EXPECT_EQ(check.Mark(MapOf(&none)).marked, static_cast<std::size_t>(kFiles));
    for (const auto& p : props) EXPECT_EQ(p->GetClusterDoubt().shared, kFiles);
    EXPECT_FALSE(apart->GetClusterDoubt().Any());
}

TEST(HeldClusterCheck, AFileAddedTwiceDoesNotHoldItsOwnClusters) {
    ScopedTestKinds kinds;
    auto p = Make({"a", true, 4096, {{10, 4}}});
    HeldClusterCheck check(kCluster);
    check.Add(p.get());
    check.Add(p.get());
    const std::set<std::int64_t> none;
    EXPECT_EQ(check.Mark(MapOf(&none)).marked, 0u);
    EXPECT_FALSE(p->GetClusterDoubt().Any());
}

TEST(ClusterIntervals, InsertJoinsAndIntersectCuts) {
    ClusterIntervals set;
    for (auto [b, e] : {std::pair{10, 12}, {14, 16}, {12, 14}, {20, 25}, {5, 6}}) set.Insert(b, e);
    std::vector<ClusterIntervals::Interval> out;
    set.Intersect(0, 100, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].begin, 5);
    EXPECT_EQ(out[1].begin, 10);
    EXPECT_EQ(out[1].end, 16);
    EXPECT_EQ(out[2].end, 25);
    out.clear();
    set.Intersect(11, 22, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].begin, 11);
    EXPECT_EQ(out[0].end, 16);
    EXPECT_EQ(out[1].begin, 20);
    EXPECT_EQ(out[1].end, 22);
}

}  // namespace
