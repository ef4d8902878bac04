// The results page after a quick scan of a volume whose file system cannot
// be read: the user is told, in the page's language, what is wrong with it
// and that the deep scan (which follows when nothing was found) can still
// find its files; a volume that reads tells nothing of the kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "carving/RegisterFileSystems.h"
#include "platform/os/BlockDeviceCatalogue.h"
#include "platform/os/CheckedFormat.h"
#include "storage/CDiskDevice.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"
#include "app/skin/QMTMessageBox.h"
#include "tests/wizard/FakeDiskPage.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "tests/wizard/ResultsPageScan.h"
#include "wizard/results/QuickRefusalText.h"

namespace {

using namespace UiCtrl;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDeepScan = "The deep scan, which reads every sector, can still find its files";

void PutLe(Bytes& b, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(QuickRefusalNote, TheResultsPageSaysWhyTheQuickScanCouldNotReadTheVolume) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mkntfs");
    RegisterFileSystems();
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    const qvtest::VolumeRecipe fat{16u << 20, {"mkfs.fat", "-F", "16", "-n", "CARD"}};
    const qvtest::VolumeRecipe ntfs{16u << 20, {"mkntfs", "-F", "-Q", "-q", "-s", "512", "-L", "Disk"}};
    struct Case {
        const char* name;
        const qvtest::VolumeRecipe* recipe;
        FileSystemTypeCode type;
        std::function<void(Bytes&)> damage;
        const char* words;  // empty: nothing of the kind is told
    } cases[] = {
        {"FAT copies all zeros", &fat, FsType::kFat16,
         [](Bytes& v) {
             const std::size_t first = v[14] | (v[15] << 8), count = v[16] * (v[22] | (v[23] << 8));
             std::fill(v.begin() + first * 512, v.begin() + (first + count) * 512, 0);
         },
         "both copies of the file allocation table are unusable"},
        {"NTFS records of 64 clusters", &ntfs, FsType::kNtfs, [](Bytes& v) { v[0x40] = 64; },
         "the NTFS boot sector is damaged"},
        {"NTFS master file table past the end", &ntfs, FsType::kNtfs,
         [](Bytes& v) {
             PutLe(v, 0x30, 1u << 30, 8);
             PutLe(v, 0x38, 1u << 30, 8);
         },
         "the NTFS master file table cannot be found or read"},
        {"an intact FAT volume", &fat, FsType::kFat16, [](Bytes&) {}, ""},
    };
    qvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvtest::MadeImage& made = qvtest::Volume(*c.recipe);
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        Bytes bytes = qvtest::ReadFileBytes(made.path);
        c.damage(bytes);
        const auto image = dir.path() / "volume.img";
        ASSERT_TRUE(qvtest::WriteFileBytes(image, bytes));
        qvtest::ScopedEnv images(platform::kDiskImagesVariable, image.string());
        RecoveryGraph graph(wiztest::EngineScanOptions());
        wiztest::ChooseDiskZero(graph, "Card", c.type);
        if (HasFatalFailure()) return;

        const std::vector<std::string> told = wiztest::ScanFromResultsPage(graph, kModeQuickScan);
        const auto refusal = std::find_if(told.begin(), told.end(),
                                          [](const std::string& t) { return t.find(kDeepScan) != std::string::npos; });
        if (*c.words == '\0') {
            EXPECT_EQ(refusal, told.end()) << *refusal;
            continue;
        }
        ASSERT_NE(refusal, told.end()) << "told: " << told.size();
        EXPECT_EQ(refusal, told.begin()) << "said first";
        EXPECT_NE(refusal->find(c.words), std::string::npos) << *refusal;
        EXPECT_EQ(graph.GetQuickRefusals().size(), 0u) << "the deep scan that followed refused nothing";
    }
}

TEST(QuickRefusalNote, EveryLanguageSaysEveryRefusal) {
    const std::vector<QuickRefusal> kinds = {QuickRefusal::kNtfsNoBootSector, QuickRefusal::kNtfsBootSectorFields,
                                             QuickRefusal::kNtfsNoMft,        QuickRefusal::kFatNoBootSector,
                                             QuickRefusal::kFatTablesUnusable, QuickRefusal::kFatCutShort,
                                             QuickRefusal::kUnreadable};
    std::vector<QuickRefusalNote> notes;
    for (QuickRefusal why : kinds) notes.push_back({"Volume Q7", why});
    // Its disk stopped answering: words of their own, whatever the kind.
    notes.push_back({"Volume Q7", QuickRefusal::kNtfsNoMft, true});
    notes.push_back({"Volume N", QuickRefusal::kNone});
    for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        std::vector<std::string> lines;
        const std::string text = FormatQuickRefusals(notes);
        for (std::size_t from = 0; from <= text.size();) {
            const std::size_t end = std::min(text.find('\n', from), text.size());
            lines.push_back(text.substr(from, end - from));
            from = end + 1;
        }
        ASSERT_EQ(lines.size(), kinds.size() + 1) << "one line per refused target: " << text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].starts_with("Volume Q7")) << lines[i];
            EXPECT_GT(lines[i].size(), 60u) << lines[i];
            for (std::size_t j = 0; j < i; ++j) EXPECT_NE(lines[i], lines[j]) << "each refusal has words of its own";
        }
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    EXPECT_EQ(FormatQuickRefusals({{"Volume N", QuickRefusal::kNone}}), "");
}

// A disk that stopped answering before the quick scan read its volume: what
// did not read says nothing of the file system, so the page says the disk
// stopped answering in place of blaming the file system, no deep scan of the
// silent disk follows, and the strip never says the scan is complete.
TEST(QuickRefusalNote, ADiskThatStoppedAnsweringIsNotBlamedOnTheFileSystem) {
    QV_SKIP_WITHOUT_TOOLS("mkntfs");
    RegisterFileSystems();
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    const qvtest::MadeImage& made =
        qvtest::Volume({16u << 20, {"mkntfs", "-F", "-Q", "-q", "-s", "512", "-L", "Disk"}});
    ASSERT_TRUE(made.Ok()) << made.skipReason;
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->image = std::make_shared<const Bytes>(qvtest::ReadFileBytes(made.path));
    state->sizeBytes = state->image->size();
    // It dies at its first read, as the disk is opened.
    state->badSectors.insert(0);
    state->onFailedRead = [&s = *state] { s.deadError = EIO; };
    wiztest::FakeDiskPage window({state}, FsType::kNtfs);
    std::vector<std::string> told;
    rectest::ModalDriver driver([&](QWidget* w) {
        auto* box = dynamic_cast<QMTMessageBox*>(w);
        if (box == nullptr) return;
        told.push_back(box->Message());
        // Stop, were the disk asked about.
        box->PostMessage(platform::ui::WM_COMMAND,
                         box->Message() == LoadLangString("DiskSilentScan") ? QMTMessageBox::kSecondButton
                                                                             : QMTMessageBox::kFirstButton,
                         0);
    });
    ASSERT_TRUE(window.Scan(kModeQuickScan));
    const std::string silent = platform::FormatChecked(LoadLangString("QuickDiskSilent"), "Disk 1 (*:NTFS)");
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0], silent);
    for (const std::string& text : told) {
        EXPECT_EQ(text.find(kDeepScan), std::string::npos) << "the file system is blamed: " << text;
        EXPECT_EQ(text.find("boot sector"), std::string::npos) << text;
    }
    EXPECT_NE(window.page->DamageNote().find(LoadLangString("DiskStoppedAnswering")), std::string::npos)
        << window.page->DamageNote();
    EXPECT_EQ(window.graph.GetScanMode(), kModeQuickScan) << "no deep scan of a silent disk follows";
    EXPECT_EQ(window.page->Strip().StateKey(), "ScanStoppedDiskSilent") << "never complete";
}

}  // namespace
