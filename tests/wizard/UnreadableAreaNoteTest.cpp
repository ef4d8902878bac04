// The results page after a scan of a disk whose chosen sectors fail with EIO
// as a failing drive answers: the user is told, in the page's language, how
// many sectors did not read, in how many areas, and how many beside them the
// scan stepped over; a disk that reads whole tells nothing. The disk's own
// read path runs over a raw block device whose chosen sectors fail.
#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <filesystem>

#include <memory>
#include <string>
#include <vector>

#include "app/CountText.h"
#include "app/ResourceManager.h"
#include "carving/RegisterFileSystems.h"
#include "platform/os/CheckedFormat.h"
#include "engine/controller/IRecoveryController.h"
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "tests/storage/FakeDisk.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"
#include "tests/wizard/ResultsPageScan.h"
#include "browser/control/CFileSelCtrl.h"
#include "browser/control/CFileSelCtrlContainer.h"
#include "wizard/results/RecoveryGraphWnd.h"
#include "wizard/results/UnreadableAreaText.h"
#include "app/skin/QMTMessageBox.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Messages.h"
#include "platform/ui/PumpingWait.h"
#include "tests/app/ModalHarness.h"

namespace {

using namespace UiCtrl;

constexpr std::int64_t kSectors = 8192;
constexpr std::uint32_t kPartitionStart = 2048;

// A disk of `bytes` (the image's, when given) whose `bad` sectors fail.
std::shared_ptr<storage_test::FakeDiskState> FailingDisk(std::uint64_t bytes, const std::vector<std::int64_t>& bad,
                                                         std::shared_ptr<const std::vector<std::uint8_t>> image = {}) {
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = bytes;
    state->image = std::move(image);
    state->badSectors.insert(bad.begin(), bad.end());
    return state;
}

TEST(UnreadableAreaNote, TheResultsPageSaysWhenTheScanMetUnreadableAreas) {
    RegisterFileSystems();
    // The quick scans are of an NTFS partition from kPartitionStart on: one
    // that finds nothing goes on to a deep scan of it, which does not try
    // again the sectors the quick one could not read (the boot sector).
    struct Case {
        const char* name;
        int mode;
        std::vector<std::int64_t> bad;
        std::int64_t areas;
    } cases[] = {
        {"deep: one sector", kModeDeepScan, {3000}, 1},
        {"deep: a run and two scattered", kModeDeepScan, {100, 5000, 5001, 5002, 5003, 5004, 5005, 5006, 5007, 7777}, 3},
        {"deep: a disk that reads whole", kModeDeepScan, {}, 0},
        {"quick, then deep: the boot sector and one more", kModeQuickScan, {kPartitionStart, 4000}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = FailingDisk(kSectors * 512, c.bad);
        storage_test::FakeDiskProvider provider(state);
        auto disk = std::make_shared<CDiskDevice>(0, &provider);
        RecoveryGraph graph(wiztest::EngineScanOptions());
        PartitionEntry entry;
        entry.device = disk;
        if (c.mode == kModeQuickScan) {
            entry.device = std::make_shared<CBasicPartitionDevice>(disk.get(), kPartitionStart, kSectors - kPartitionStart);
            entry.fileSystemType = FsType::kNtfs;
        }
        entry.label = "Failing disk";
        graph.AddScanPartition(&entry, -1);
        std::string note;
        QRect noteBox, browserBox;
        std::string noteAfterHome = "not looked at";
        const std::vector<std::string> told = wiztest::ScanFromResultsPage(graph, c.mode, [&](RecoveryGraphWnd& page) {
            // The scan's end reaches the page as a message: the note comes
            // with it.
            if (!c.bad.empty()) platform::ui::WaitWhilePumping([&] { return !page.DamageNote().empty(); }, 10000);
            note = page.DamageNote();
            noteBox = page.DamageNoteWidget()->geometry();
            if (qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR") && c.areas == 3)
                page.grab().save(QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath("results-unreadable-note.png"));
            if (page.Browser() != nullptr && page.Browser()->Container() != nullptr)
                browserBox = page.Browser()->Container()->geometry();
            RecoveryGraphWnd::Static_ClearUiOnGoHome(&page);
            noteAfterHome = page.DamageNote();
        });
        // Every bad sector is met once: failed on its own, or stepped over
        // inside a run; a run is one area.
        ASSERT_EQ(graph.GetScanMode(), kModeDeepScan);
        const ReadDamage met = disk->GetDamageMap()->GetReadDamage();
        EXPECT_EQ(met.unreadableSectors + met.skippedSectors, static_cast<std::int64_t>(c.bad.size()));
        EXPECT_EQ(met.unreadableAreas, c.areas);
        // The page keeps the note while it shows these results, between the
        // strip and the list, and drops it with them.
        EXPECT_EQ(noteAfterHome, "");
        if (c.bad.empty()) {
            EXPECT_EQ(note, "");
            EXPECT_EQ(told, std::vector<std::string>{});
        } else {
            // Nothing else is told at the end of the deep scan; the quick scan
            // before it said why it could not read the volume.
            const std::string said = FormatUnreadableAreas(met);
            if (c.mode == kModeQuickScan) {
                ASSERT_EQ(told.size(), 2u);
                EXPECT_NE(told[0].find("the volume has no readable NTFS boot sector"), std::string::npos) << told[0];
                EXPECT_EQ(told[1], said);
            } else {
                EXPECT_EQ(told, std::vector<std::string>{said});
            }
            EXPECT_EQ(note, said);
            EXPECT_GT(noteBox.height(), 0);
            EXPECT_EQ(browserBox.top(), noteBox.bottom() + 1) << "the list starts below the note";
            EXPECT_NE(said.find(std::to_string(met.unreadableSectors) +
                                (met.unreadableSectors == 1 ? " sector did" : " sectors did")),
                      std::string::npos)
                << said;
        }
    }
}

// A FAT16 volume: two files and a folder in the root folder, two files in
// the folder; one file of each deleted.
const qvtest::MadeImage& FoldersVolume() {
    static const qvtest::VolumeRecipe recipe = [] {
        qvtest::VolumeRecipe r{16u << 20, {"mkfs.fat", "-F", "16", "-n", "FOLDERS"}};
        r.fillName = "two files and a folder of two, one of each deleted";
        r.fill = [](const std::filesystem::path& image, const std::filesystem::path& work) -> std::string {
            const auto file = work / "file";
            if (!qvtest::WriteFileBytes(file, std::vector<std::uint8_t>(3000, 'q'))) return "no file";
            if (!qvtest::RunTool({"mmd", "-i", image.string(), "::/SUB"}).Ok()) return "mmd failed";
            for (const char* name : {"::/A.TXT", "::/B.TXT", "::/SUB/C.TXT", "::/SUB/D.TXT"})
                if (!qvtest::RunTool({"mcopy", "-i", image.string(), file.string(), name}).Ok()) return "mcopy failed";
            // The quick scan lists deleted files.
            for (const char* name : {"::/B.TXT", "::/SUB/D.TXT"})
                if (!qvtest::RunTool({"mdel", "-i", image.string(), name}).Ok()) return "mdel failed";
            return {};
        };
        return r;
    }();
    return qvtest::Volume(recipe);
}

TEST(UnreadableAreaNote, TheResultsPageSaysWhichFoldersTheQuickScanCouldNotRead) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel");
    RegisterFileSystems();
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    const qvtest::MadeImage& made = FoldersVolume();
    ASSERT_TRUE(made.Ok()) << made.skipReason;
    auto image = std::make_shared<const std::vector<std::uint8_t>>(qvtest::ReadFileBytes(made.path));
    const std::vector<std::uint8_t>& v = *image;
    // Where the root folder lies, and the first sector of SUB's cluster.
    const std::int64_t reserved = v[14] | (v[15] << 8), fats = v[16], perFat = v[22] | (v[23] << 8);
    const std::int64_t rootDir = reserved + fats * perFat, rootSectors = (v[17] | (v[18] << 8)) * 32 / 512;
    std::int64_t sub = -1;
    for (std::int64_t at = rootDir * 512; at < (rootDir + rootSectors) * 512; at += 32)
        if (std::equal(v.begin() + at, v.begin() + at + 11, "SUB        ") && (v[at + 11] & 0x10))
            sub = rootDir + rootSectors + ((v[at + 26] | (v[at + 27] << 8)) - 2) * v[13];
    ASSERT_GT(sub, 0) << "SUB's entry";
    struct Case {
        const char* name;
        std::vector<std::int64_t> bad;
        const char* says;
    } const cases[] = {
        {"a folder's cluster", {sub}, "1 folder did not read. The files it held are not listed."},
        {"the root folder's last sector and a folder's cluster", {rootDir + rootSectors - 1, sub},
         "2 folders did not read, the root folder among them. The files they held are not listed."},
        {"the root folder's last sector", {rootDir + rootSectors - 1},
         "1 folder did not read: the root folder. The files it held are not listed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = FailingDisk(v.size(), c.bad, image);
        storage_test::FakeDiskProvider provider(state);
        auto disk = std::make_shared<CDiskDevice>(0, &provider);
        RecoveryGraph graph(wiztest::EngineScanOptions());
        PartitionEntry entry;
        entry.device = disk;
        entry.fileSystemType = FsType::kFat16;
        entry.label = "Failing card";
        graph.AddScanPartition(&entry, -1);
        std::string note;
        const std::vector<std::string> told = wiztest::ScanFromResultsPage(graph, kModeQuickScan, [&](RecoveryGraphWnd& page) {
            platform::ui::WaitWhilePumping([&] { return !page.DamageNote().empty(); }, 10000);
            note = page.DamageNote();
        });
        // The deleted file the root folder's first sector names is listed:
        // no deep scan follows.
        ASSERT_EQ(graph.GetScanMode(), kModeQuickScan);
        EXPECT_GE(graph.GetFoundFiles(), 1);
        const UnreadFolders folders = graph.GetUnreadFolders();
        const std::string said = FormatUnreadableAreas(disk->GetDamageMap()->GetReadDamage(), folders);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find("The scan met unreadable areas on the disk"), std::string::npos) << said;
        EXPECT_EQ(note, said);
        EXPECT_EQ(std::count(told.begin(), told.end(), said), 1) << "the box at the scan's end";
    }
}

TEST(UnreadableAreaNote, EveryLanguageSaysTheFoldersThatDidNotRead) {
    for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        for (const UnreadFolders folders : {UnreadFolders{1, false}, UnreadFolders{1, true}, UnreadFolders{7004, true}}) {
            const std::string alone = FormatUnreadFolders(folders);
            EXPECT_NE(alone.find(std::to_string(folders.count) + " "), std::string::npos) << alone;
            EXPECT_EQ(alone.find('%'), std::string::npos) << alone;
            const std::string rootAmong = LoadCountString("UnreadRootFolder", folders.count);
            ASSERT_FALSE(rootAmong.empty());
            EXPECT_EQ(alone.find(rootAmong) != std::string::npos, folders.root) << alone;
            // After the areas' words, before the disk's silence.
            ReadDamage damage;
            damage.unreadableSectors = 7001;
            damage.unreadableAreas = 1;
            damage.stoppedAnswering = true;
            const std::string text = FormatUnreadableAreas(damage, folders);
            const auto areas = text.find("7001"), unread = text.find(alone),
                       silent = text.find(LoadLangString("DiskStoppedAnswering"));
            EXPECT_TRUE(areas < unread && unread < silent && silent != std::string::npos) << text;
        }
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    EXPECT_EQ(FormatUnreadFolders({}), "");
}

TEST(UnreadableAreaNote, EveryLanguageFillsInTheThreeNumbers) {
    for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        ReadDamage damage;
        damage.unreadableSectors = 7001;
        damage.unreadableAreas = 7002;
        damage.skippedSectors = 7003;
        const std::string text = FormatUnreadableAreas(damage);
        const auto seven001 = text.find("7001"), seven002 = text.find("7002"), seven003 = text.find("7003");
        EXPECT_TRUE(seven001 < seven002 && seven002 < seven003 && seven003 != std::string::npos) << text;
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    EXPECT_EQ(FormatUnreadableAreas({}), "");
}

TEST(UnreadableAreaNote, OneOfACountIsSaidInTheSingularAndNoSectorsSteppedOverAreLeftOut) {
    struct Case {
        int language;
        const char* file;
        ReadDamage damage;
        const char* said;
    } cases[] = {
        {0, "English.dat", {1, 1, 0},
         "The scan met unreadable areas on the disk: 1 sector did not read (1 area). Files that lie there may be "
         "incomplete; recovering them reads those sectors again."},
        {0, "English.dat", {2, 1, 1},
         "The scan met unreadable areas on the disk: 2 sectors did not read (1 area), and 1 sector beside them was "
         "not read. Files that lie there may be incomplete; recovering them reads those sectors again."},
        {0, "English.dat", {13, 3, 242},
         "The scan met unreadable areas on the disk: 13 sectors did not read (3 areas), and 242 sectors beside them "
         "were not read. Files that lie there may be incomplete; recovering them reads those sectors again."},
        {0, "English.dat", {2, 1, 0, true},
         "The scan met unreadable areas on the disk: 2 sectors did not read (1 area). Files that lie there may be "
         "incomplete; recovering them reads those sectors again. The disk stopped answering: its reads failed "
         "or did not come back, even where they had read before. The scan ended there; nothing after that point was read."},
        // None failed, some stepped over (a stop, a disk that stopped
        // answering): no "0 sectors did not read".
        {0, "English.dat", {0, 1, 2048},
         "The scan met unreadable areas on the disk: 2048 sectors were not read (1 area). Files that lie there may "
         "be incomplete; recovering them reads those sectors again."},
        {0, "English.dat", {0, 0, 0, true},
         "The disk stopped answering: its reads failed or did not come back, even where they had read before. The scan ended "
         "there; nothing after that point was read."},
        // Stopped while the disk held one read: nothing failed, nothing was
        // read again.
        {0, "English.dat", {.stoppedAnswering = true, .heldReadGivenUp = true},
         "The disk held a read without answering it until the scan was stopped there. Nothing after that point was "
         "read."},
        {2, "Deutsch.dat", {1, 1, 0},
         "Der Scan ist auf unlesbare Bereiche des Datenträgers gestoßen: 1 Sektor konnte nicht gelesen werden (1 "
         "Bereich). Dateien, die dort liegen, sind möglicherweise unvollständig; bei ihrer Wiederherstellung werden "
         "diese Sektoren erneut gelesen."},
        {2, "Deutsch.dat", {10, 2, 1},
         "Der Scan ist auf unlesbare Bereiche des Datenträgers gestoßen: 10 Sektoren konnten nicht gelesen werden (2 "
         "Bereiche), und 1 Sektor daneben wurde nicht gelesen. Dateien, die dort liegen, sind möglicherweise "
         "unvollständig; bei ihrer Wiederherstellung werden diese Sektoren erneut gelesen."},
        {2, "Deutsch.dat", {0, 0, 0, true},
         "Der Datenträger hat nicht mehr geantwortet: Lesevorgänge schlugen fehl oder kamen nicht zurück, auch dort, wo sie zuvor "
         "gelungen waren. Der Scan endete dort; danach wurde nichts mehr gelesen."},
        {3, "French.dat", {1, 1, 0},
         "L'analyse a rencontré des zones illisibles sur le disque : 1 secteur n'a pas pu être lu (1 zone). Les "
         "fichiers qui s'y trouvent peuvent être incomplets\u00a0; leur récupération relit ces secteurs."},
        {1, "Japanese.dat", {1, 1, 0},
         "スキャン中にディスクの読み取れない領域が見つかりました。1 セクタを読み取れませんでした（1 か所）。"
         "これらの領域にあるファイルは不完全な可能性があります。復元するときに、これらのセクタをもう一度読み取ります。"},
        {4, "Spanish.dat", {1, 1, 3},
         "El análisis encontró zonas ilegibles en el disco: no se pudo leer 1 sector (1 zona), y 3 sectores "
         "contiguos no se leyeron. Los archivos que se encuentran allí pueden estar incompletos; al recuperarlos se "
         "vuelven a leer esos sectores."},
        {5, "Portuguesa(Br).dat", {1, 1, 0},
         "A verificação encontrou áreas ilegíveis no disco: 1 setor não pôde ser lido (1 área). Os arquivos que "
         "estão ali podem estar incompletos; ao recuperá-los, esses setores são lidos novamente."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ResourceManager::GetInstance()->SetLanguage(c.language, c.file);
        EXPECT_EQ(FormatUnreadableAreas(c.damage), c.said);
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

// The box at the scan's end holds the whole note in every language: its
// text is measured at its width and the box grows to hold it, the buttons
// below the last line.
TEST(UnreadableAreaNote, TheBoxShowsTheWholeNoteInEveryLanguage) {
    ReadDamage damage;
    damage.unreadableSectors = 13;
    damage.unreadableAreas = 3;
    damage.skippedSectors = 242;
    damage.stoppedAnswering = true;  // the longest note
    for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        const std::string text = FormatUnreadableAreas(damage, UnreadFolders{12, true});
        QMTMessageBox box;
        box.SetMessage(text.c_str(), nullptr, platform::ui::MB_ICONINFORMATION);
        platform::ui::Rect button;
        int clientBottom = 0;
        skintest::RunModal(box, [&] {
            button = box.SkinItem(QMTMessageBox::kFirstButton)->GetRect();
            clientBottom = box.ClientRect().bottom;
            box.EndDialog(1);
        });
        const platform::ui::Rect needs = platform::ui::Canvas::MeasureText(
            ResourceManager::GetInstance()->GetFont(17, 100, 0), text, platform::ui::Rect{96, 45, 381, 45},
            platform::ui::DT_CALCRECT | platform::ui::DT_WORDBREAK);
        EXPECT_GT(needs.bottom, 135) << "the note needs more than the four lines the box had";
        EXPECT_GE(box.TextRect().bottom, needs.bottom) << "every line is inside the drawn text";
        EXPECT_LE(box.TextRect().bottom, button.top) << "and above the button";
        EXPECT_LE(button.bottom, clientBottom) << "which stays inside the box";
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

}  // namespace
