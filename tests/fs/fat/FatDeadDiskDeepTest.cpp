// A FAT deep scan of a disk that stops answering halfway, once the volume's
// FAT copies, folders and files have been read: every read from then on
// fails, the FAT and the folders too when the search walks them after the
// scan. Every file whose folder entries the scan read is listed all the same,
// from the folder sectors it kept; the FAT not reading, no file is whole by
// its records alone (the text files have no check of their bytes).
#include "FatDeepImages.h"
#include "FatDeepScanRun.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace fat_test;

// The image, until a read has reached past `deadFrom`: every later read
// fails, as a disk that stopped answering.
class DyingImageDevice final : public ImageFileDevice {
public:
    DyingImageDevice(const fs::path& image, std::int64_t deadFrom) : ImageFileDevice(image), m_deadFrom(deadFrom) {}
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (m_dead) return 0;
        m_dead = first + count > m_deadFrom;
        return ImageFileDevice::ReadSectors(buffer, first, count);
    }
    bool Died() const { return m_dead; }

private:
    std::int64_t m_deadFrom;
    bool m_dead = false;
};

struct Listed {
    std::int64_t size = 0;
    std::uint16_t state = 0;
    ClusterDoubt doubt;
};

// Every file below the scan's roots by its path.
std::map<std::string, Listed> DeepScanFiles(IStorageDevice& device) {
    const FatDeepScanRun run(device);
    std::map<std::string, Listed> files;
    run.ForEachNode([&](const CFileNode& node, const std::string& path) {
        const IFileProperties* p = node.GetProperties();
        if (p && !p->IsFolder()) files[path] = Listed{p->GetFileSize(), p->GetState(), p->GetClusterDoubt()};
    });
    return files;
}

bool ListsName(const std::map<std::string, Listed>& files, const std::string& name) {
    for (const auto& [path, listed] : files)
        if (path == name || (path.size() > name.size() &&
                             path.compare(path.size() - name.size() - 1, std::string::npos, "/" + name) == 0))
            return true;
    return false;
}

std::string Describe(const std::map<std::string, Listed>& files) {
    std::string all;
    for (const auto& [path, listed] : files) all += path + "\n";
    return all;
}

class FatDeadDiskDeep : public ::testing::TestWithParam<DeepDiskSpec> {};

TEST_P(FatDeadDiskDeep, EveryFileWhoseEntriesWereReadIsListedNoneWhole) {
    QV_SKIP_WITHOUT_TOOLS("sfdisk", "mkfs.fat", "mcopy", "mmd", "mdeltree");
    const DeepDiskSpec& spec = GetParam();
    const qvtest::MadeImage& disk = DeepDisk(spec);
    ASSERT_TRUE(disk.Ok()) << disk.skipReason;

    // The volume's few files lie in its first clusters: half-way through
    // it, every folder and file has been read.
    DyingImageDevice dying(disk.path, std::int64_t(kDeepVolumeStart) + spec.volumeSectors / 2);
    const std::map<std::string, Listed> files = DeepScanFiles(dying);
    ASSERT_TRUE(dying.Died());
    DyingImageDevice whole(disk.path, INT64_MAX);
    const std::map<std::string, Listed> undisturbed = DeepScanFiles(whole);

    // The same listing as a scan of the disk that never stops answering.
    EXPECT_EQ(Describe(files), Describe(undisturbed));
    for (const char* name : {"top.txt", "letter.txt", "inner.txt"})
        EXPECT_TRUE(ListsName(files, name)) << name << " not listed:\n" << Describe(files);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ListsName(files, DeletedFileName(i))) << DeletedFileName(i) << " not listed:\n" << Describe(files);
    for (const auto& [path, listed] : files) {
        const bool damaged = (listed.state & kStateDamaged) != 0;
        EXPECT_TRUE(listed.size == 0 || damaged || listed.doubt.guessed || listed.doubt.unchecked)
            << path << " is counted whole though neither the FAT nor its bytes were read after the scan";
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, FatDeadDiskDeep, ::testing::ValuesIn(kDeepDisks),
                         [](const ::testing::TestParamInfo<DeepDiskSpec>& info) {
                             return "Fat" + std::to_string(info.param.fatBits);
                         });

}  // namespace
