// The results page after a scan of a disk whose chosen sectors fail with EIO
// as a failing drive answers: the user is told, in the page's language, how
// many sectors did not read, in how many areas, and how many beside them the
// scan stepped over; a disk that reads whole tells nothing. The disk's own
// read path runs over a raw block device whose chosen sectors fail.
#include <gtest/gtest.h>

#include <QDir>

#include <memory>
#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "carving/RegisterFileSystems.h"
#include "platform/os/CheckedFormat.h"
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "tests/storage/FakeDisk.h"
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
        auto state = std::make_shared<storage_test::FakeDiskState>();
        state->sizeBytes = kSectors * 512;
        state->badSectors.insert(c.bad.begin(), c.bad.end());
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
        const ReadDamage met = disk->GetReadDamage();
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
         "incomplete; recovering them reads those sectors again. The disk stopped answering: reads failed "
         "everywhere, even where they had read before. The scan ended there; nothing after that point was read."},
        {0, "English.dat", {0, 0, 0, true},
         "The disk stopped answering: reads failed everywhere, even where they had read before. The scan ended "
         "there; nothing after that point was read."},
        {2, "Deutsch.dat", {1, 1, 0},
         "Der Scan ist auf unlesbare Bereiche des Datenträgers gestoßen: 1 Sektor konnte nicht gelesen werden (1 "
         "Bereich). Dateien, die dort liegen, sind möglicherweise unvollständig; bei ihrer Wiederherstellung werden "
         "diese Sektoren erneut gelesen."},
        {2, "Deutsch.dat", {10, 2, 1},
         "Der Scan ist auf unlesbare Bereiche des Datenträgers gestoßen: 10 Sektoren konnten nicht gelesen werden (2 "
         "Bereiche), und 1 Sektor daneben wurde nicht gelesen. Dateien, die dort liegen, sind möglicherweise "
         "unvollständig; bei ihrer Wiederherstellung werden diese Sektoren erneut gelesen."},
        {2, "Deutsch.dat", {0, 0, 0, true},
         "Der Datenträger hat nicht mehr geantwortet: Lesevorgänge schlugen überall fehl, auch dort, wo sie zuvor "
         "gelungen waren. Der Scan endete dort; danach wurde nichts mehr gelesen."},
        {3, "French.dat", {1, 1, 0},
         "L'analyse a rencontré des zones illisibles sur le disque : 1 secteur n'a pas pu être lu (1 zone). Les "
         "fichiers qui s'y trouvent peuvent être incomplets ; leur récupération relit ces secteurs."},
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
        const std::string text = FormatUnreadableAreas(damage);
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
