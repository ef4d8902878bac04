// The analyser list asks the descriptors' analysers in table order and answers
// the first that recognised its file system.
#include "storage/CMemoryStorageDevice.h"
#include "storage/volumes/VolumeAnalyzerList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An analyser that recognises a sector starting with its marker; the marker's
// first letter picks the type. The exFAT descriptor's analyser exists only for its
// own marker, as the real one does.
class MarkerVolume : public IVolume {
public:
    MarkerVolume(IStorageDevice* d, std::int64_t first, const char* marker, FileSystemTypeCode type)
        : m_marker(marker) {
        std::vector<std::uint8_t> sector(d->GetSectorSize());
        if (d->ReadSectors(sector.data(), first, 1) && std::memcmp(sector.data(), marker, std::strlen(marker)) == 0)
            m_type = type;
    }
    FileSystemTypeCode GetFileSystemType() override { return m_type; }
    std::int64_t GetTotalSectors() override { return m_type == FsType::kUnknown ? 0 : 1234; }
    void GetVolumeLabel(char* out, std::size_t size) override {
        std::strncpy(out, m_type == FsType::kUnknown ? "" : m_marker.c_str(), size);
    }
    std::string m_marker;
    FileSystemTypeCode m_type = FsType::kUnknown;
};

std::unique_ptr<IVolume> MakeNtfs(IStorageDevice* d, std::int64_t f) {
    return std::make_unique<MarkerVolume>(d, f, "NTFS", FsType::kNtfs);
}
std::unique_ptr<IVolume> MakeFat(IStorageDevice* d, std::int64_t f) {
    // Also recognises the NTFS marker: both would claim such a sector.
    auto v = std::make_unique<MarkerVolume>(d, f, "FAT", FsType::kFat32);
    if (v->m_type == FsType::kUnknown) v = std::make_unique<MarkerVolume>(d, f, "NTFS", FsType::kFat16);
    return v;
}
std::unique_ptr<IVolume> MakeExFat(IStorageDevice* d, std::int64_t f) {
    auto v = std::make_unique<MarkerVolume>(d, f, "EXFAT", FsType::kExFat);
    if (v->m_type == FsType::kUnknown) return nullptr;
    return v;
}

TEST(VolumeAnalyzerList, FirstRecognisedInTableOrder) {
    // Set out of order: the table decides, not the call order.
    ScopedVolumeAnalyzer exfat(FsType::kExFat, &MakeExFat);
    ScopedVolumeAnalyzer fat(FsType::kFat32, &MakeFat);
    ScopedVolumeAnalyzer ntfs(FsType::kNtfs, &MakeNtfs);
    struct Case {
        const char* sector;
        std::size_t listSize;
        FileSystemTypeCode type;  // of FindRecognized
    };
    for (const auto& c : std::vector<Case>{{"NTFS", 2, FsType::kNtfs},
                                           {"FAT", 2, FsType::kFat32},
                                           {"EXFAT", 3, FsType::kExFat},
                                           {"nothing", 2, FsType::kUnknown}}) {
        SCOPED_TRACE(c.sector);
        std::vector<std::uint8_t> bytes(4096);
        std::memcpy(bytes.data() + 1024, c.sector, std::strlen(c.sector));
        CMemoryStorageDevice disk(bytes);
        VolumeAnalyzerList list(&disk, 2);
        ASSERT_EQ(list.size(), c.listSize);
        IVolume* found = list.FindRecognized();
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetFileSystemType(), c.type);
        // Unrecognised: the last analyser of the list, which is the FAT one.
        if (c.type == FsType::kUnknown) {
            EXPECT_EQ(found, list.at(list.size() - 1));
        }

        const auto facts = RecognizeVolume(&disk, 2);
        EXPECT_EQ(facts.has_value(), c.type != FsType::kUnknown);
        if (facts) {
            EXPECT_EQ(facts->fileSystemType, c.type);
            EXPECT_EQ(facts->totalSectors, 1234);
            EXPECT_EQ(facts->label, c.sector);
        }
    }
}

TEST(VolumeAnalyzerList, EmptyWithoutAnalysers) {
    std::vector<std::uint8_t> bytes(1024);
    std::memcpy(bytes.data(), "NTFS", 4);
    CMemoryStorageDevice disk(bytes);
    VolumeAnalyzerList list(&disk, 0);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.FindRecognized(), nullptr);
    EXPECT_FALSE(RecognizeVolume(&disk, 0).has_value());
}

TEST(VolumeAnalyzerList, ScopedRegistrationRestoresThePreviousOne) {
    ScopedVolumeAnalyzer outer(FsType::kFat32, &MakeFat);
    {
        ScopedVolumeAnalyzer inner(FsType::kFat32, &MakeExFat);
        EXPECT_EQ(RegisterVolumeAnalyzer(FsType::kFat32, &MakeExFat), &MakeExFat);
    }
    EXPECT_EQ(RegisterVolumeAnalyzer(FsType::kFat32, &MakeFat), &MakeFat);
}

TEST(VolumeLabelText, EndsAndCutsAtACharacterBoundary) {
    // An analyser that fills all 100 bytes without a terminator: the text
    // keeps 99 bytes and does not end inside a two-byte character.
    struct FullLabel : IVolume {
        FileSystemTypeCode GetFileSystemType() override { return FsType::kFat32; }
        std::int64_t GetTotalSectors() override { return 1; }
        void GetVolumeLabel(char* out, std::size_t size) override {
            std::string text(98, 'a');
            text += "\xC3\xA9";  // bytes 98 and 99: é
            std::memcpy(out, text.data(), std::min(size, text.size()));
        }
    } volume;
    EXPECT_EQ(volume.GetLabelText(), std::string(98, 'a'));
}

}  // namespace
