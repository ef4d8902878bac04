// An NTFS deep scan of a disk that stops answering once the scan has passed
// the volume's $MFT: every read from then on fails, the reads of the record
// windows the tree is rebuilt from too. Every file whose record the scan read
// is listed all the same, in its folder, from the records it kept; the same
// listing as a scan of a disk that never stops answering. A deleted file
// whose clusters the unread $Bitmap cannot vouch for is not counted whole.
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "fs/ntfs/NtfsDeepSearch.h"
#include "tests/fs/ntfs/NtfsDeepScanDoubles.h"
#include "tests/fs/ntfs/NtfsQuickTestVolume.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace ntfstest;

namespace {

constexpr std::int64_t kStart = 2048;

// The disk, until a read has reached past `deadFrom`: every later read
// fails, as a disk that stopped answering.
class DyingDevice final : public CMemoryStorageDevice {
public:
    DyingDevice(ByteVec bytes, std::int64_t deadFrom) : CMemoryStorageDevice(std::move(bytes), 512), m_deadFrom(deadFrom) {}
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (m_dead) return 0;
        if (first + count > m_deadFrom) m_dead = true;
        return CMemoryStorageDevice::ReadSectors(buffer, first, count);
    }
    bool Died() const { return m_dead; }

private:
    std::int64_t m_deadFrom;
    std::atomic<bool> m_dead{false};  // the read-ahead thread and the tree making read
};

struct Listed {
    std::int64_t size = 0;
    std::uint16_t state = 0;
    ClusterDoubt doubt;
};

void List(const CFileNode& folder, const std::string& prefix, std::map<std::string, Listed>& out) {
    for (const CFileNode* c = folder.GetFirstChild(); c; c = c->GetNextSibling()) {
        const IFileProperties* p = c->GetProperties();
        const std::string path = prefix + (p && p->GetName() ? p->GetName() : "?") + (c->IsFolderNode() ? "/" : "");
        if (p) out[path] = {p->GetFileSize(), p->GetState(), p->GetClusterDoubt()};
        List(*c, path, out);
    }
}

// The files of the rebuilt partitions of a deep scan of `device` through the
// engine's controller, by path below their root's name.
std::map<std::string, Listed> DeepScanFiles(IStorageDevice& device) {
    CCompleteRecoveryController controller([] {
        CCompleteRecoveryController::DeepSearches searches;
        searches.push_back(std::make_unique<CNTFSSearchController>());
        return searches;
    });
    Everything filter;
    controller.SetRecoveryFilter(&filter);
    Running progress;
    KeptTrees trees;
    controller.DoScan(&device, &progress, &trees, "deep", 0);
    std::map<std::string, Listed> files;
    for (const CFileNode* root : trees.roots) {
        const IFileProperties* p = root->GetProperties();
        List(*root, std::string(p && p->GetName() ? p->GetName() : "?") + "/", files);
    }
    return files;
}

std::string Describe(const std::map<std::string, Listed>& files) {
    std::string all;
    for (const auto& [path, listed] : files)
        all += path + " " + std::to_string(listed.size) + ((listed.state & kStateDeleted) ? " deleted" : "") + "\n";
    return all;
}

TEST(NtfsDeadDiskDeep, EveryFileWhoseRecordWasReadIsListedAsWhenTheDiskAnswers) {
    const QuickVolume& v = SharedQuickVolume();
    if (!v.skipReason.empty()) GTEST_SKIP() << v.skipReason;
    ByteVec disk(kStart * 512, 0);
    disk.insert(disk.end(), v.image.begin(), v.image.end());
    disk.resize(disk.size() + 1024 * 512, 0);

    // Every record of the volume's files lies before the volume's middle.
    const Volume vol(v.image);
    ASSERT_TRUE(vol.ok);
    const std::int64_t middle = kStart + static_cast<std::int64_t>(v.image.size() / 512) / 2;
    for (const QuickFile& f : v.files) {
        const std::string name = f.path.substr(f.path.rfind('/') + 1);
        const std::int64_t record = vol.FindRecord(std::u16string(name.begin(), name.end()));
        ASSERT_GE(record, 0) << f.path;
        ASSERT_LT(kStart + vol.SectorOf(record), middle) << f.path;
    }

    DyingDevice dying(disk, middle);
    const std::map<std::string, Listed> files = DeepScanFiles(dying);
    ASSERT_TRUE(dying.Died());
    DyingDevice whole(disk, INT64_MAX);
    const std::map<std::string, Listed> undisturbed = DeepScanFiles(whole);

    for (const QuickFile& f : v.files)
        EXPECT_EQ(undisturbed.count("NTFS 1/" + f.path), 1u) << f.path << " not in the undisturbed scan:\n"
                                                              << Describe(undisturbed);
    EXPECT_EQ(Describe(files), Describe(undisturbed));
    // A deleted file whose bytes lie in clusters (not in its record) is
    // never whole by its record alone: the $Bitmap no longer reads, so its
    // clusters are not checked, and it says so.
    for (const QuickFile& f : v.files) {
        const auto it = files.find("NTFS 1/" + f.path);
        if (it == files.end() || !f.deleted || f.content.size() < 1024) continue;
        EXPECT_TRUE(it->second.doubt.unchecked && (it->second.state & kStateDamaged) != 0)
            << f.path << " is counted whole though its clusters were not checked";
    }
}

}  // namespace
