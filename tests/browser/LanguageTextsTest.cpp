// The result browser in each of the six languages: the type and date trees'
// captions, the preview pane's labels and the preview dialog's title come
// from the language file, month names and the decimal separator from the
// chosen language's locale, so no English is left in Japanese or German; and
// the preview dialog's buttons are wide enough for their captions.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QRegularExpression>
#include <filesystem>

#include "app/ResourceManager.h"
#include "app/scan/ScanLabel.h"
#include "browser/model/CFileTimeNode.h"
#include "browser/model/CFileTypeNode.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/model/CSystemRootNode.h"
#include "browser/model/FormatFileDate.h"
#include "browser/model/FormatFileSize.h"
#include "browser/model/SharedTexts.h"
#include "browser/preview/CButtonPlus.h"
#include "browser/preview/CFilePreViewDlg.h"
#include "browser/preview/PreviewTexts.h"
#include "platform/os/FileTime.h"
#include "platform/os/Paths.h"
#include "storage/collection/PartitionEntry.h"
#include "tests/browser/RecordTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

using namespace FileSelCtrl;

namespace {

struct Language {
    int index;
    const char* file;
};

constexpr Language kLanguages[] = {{0, "English.dat"}, {1, "Japanese.dat"}, {2, "Deutsch.dat"},
                                   {3, "French.dat"},  {4, "Spanish.dat"},  {5, "Portuguesa(Br).dat"}};
constexpr int kJapanese = 1, kGerman = 2;

// Puts English back for the tests that follow.
struct EnglishAfterwards {
    ~EnglishAfterwards() { ResourceManager::GetInstance()->SetLanguage(0, "English.dat"); }
};

// What a user reads in the trees and the preview, with the language-file key
// each text must come from.
struct Shown {
    std::string key, text;
};

std::vector<CFileVirtualNode*> Children(CBindingNode* node) {
    std::vector<CFileVirtualNode*> out;
    for (const NodeRef& child : node->GetChildNodes()) out.push_back(static_cast<CFileVirtualNode*>(child.get()));
    return out;
}

std::vector<Shown> TreeAndPreviewTexts(const CFileVirtualNodeManager& manager) {
    static const char* const kTypeKeys[] = {"TypeTreeAll",   "TypeTreeGraphics", "TypeTreeAudio", "TypeTreeDocument",
                                            "TypeTreeVideo", "TypeTreeEmail",    "TypeTreeOther"};
    std::vector<Shown> shown{{kTypeKeys[0], manager.TypeRoot()->RawCaption()}};
    int i = 1;
    for (CFileVirtualNode* category : Children(manager.TypeRoot())) shown.push_back({kTypeKeys[i++], category->RawCaption()});
    shown.push_back({"DateTreeRoot", manager.DateRoot()->RawCaption()});
    for (CFileVirtualNode* bucket : Children(manager.DateRoot()))
        if (bucket->IsLeaf()) shown.push_back({"DateTreeOther", bucket->RawCaption()});
    shown.push_back({"PreviewDimension", GetPreviewText(PreviewText::Dimension)});
    shown.push_back({"PreviewTitle", GetPreviewText(PreviewText::FilePreview)});
    shown.push_back({"PreviewNotSupport", GetPreviewText(PreviewText::NotSupport)});
    shown.push_back({"PreviewEncrypted", GetPreviewText(PreviewText::PreviewEncrypt)});
    shown.push_back({"PreviewTooLarge", GetPreviewText(PreviewText::FileTooLarge)});
    return shown;
}

std::vector<std::string> MonthCaptions(const CFileVirtualNodeManager& manager) {
    std::vector<std::string> months;
    for (CFileVirtualNode* bucket : Children(manager.DateRoot()))
        if (!bucket->IsLeaf())
            for (CFileVirtualNode* month : Children(bucket)) months.push_back(month->RawCaption());
    return months;
}

}  // namespace

// The trees are made in English, then every language is switched to in turn,
// as the menu does.
TEST(BrowserLanguages, TreesAndPreviewTextsFollowTheLanguageFileAndLocale) {
    EnglishAfterwards restore;
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    CFileVirtualNodeManager manager;
    manager.CreateRoots(platform::ProgramDir() / "Res" / "FileType.xml", platform::CivilTime{.year = 2026, .month = 12, .day = 15, .hour = 12});
    std::vector<Shown> english;
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        manager.RefreshCaptions();
        const std::vector<Shown> shown = TreeAndPreviewTexts(manager);
        ASSERT_EQ(shown.size(), 14u);
        for (const Shown& s : shown) {
            SCOPED_TRACE(s.key);
            EXPECT_FALSE(s.text.empty());
            EXPECT_EQ(s.text, LoadLangString(s.key.c_str()));
        }
        if (language.index == 0) english = shown;
        // Japanese has no Latin letters in these texts at all; German shares
        // no text with English but its own words "Audio" and "Video".
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(shown[i].key);
            if (language.index == kJapanese) {
                EXPECT_FALSE(QString::fromStdString(shown[i].text).contains(QRegularExpression("[A-Za-z]")))
                    << shown[i].text;
            }
            if (language.index == kGerman && shown[i].text != "Audio" && shown[i].text != "Video") {
                EXPECT_NE(shown[i].text, english[i].text);
            }
        }

        // Month names, dates and sizes in the language's locale.
        const QLocale locale;
        const std::vector<std::string> months = MonthCaptions(manager);
        ASSERT_GE(months.size(), 12u);
        EXPECT_EQ(months[9], "10 " + locale.standaloneMonthName(10).toStdString());
        const QString date = FormatFileDate(platform::CivilTime{.year = 2020, .month = 10, .day = 27, .hour = 14, .minute = 3});
        EXPECT_EQ(date, locale.toString(QDateTime(QDate(2020, 10, 27), QTime(14, 3)), QLocale::ShortFormat));
        EXPECT_EQ(FormatFileSize(9216), "9" + locale.decimalPoint().toStdString() + "00 KB");
        if (language.index == kGerman) {
            EXPECT_EQ(FormatFileSize(9216), "9,00 KB");
            EXPECT_EQ(months[9], "10 Oktober");
        }
        if (language.index == kJapanese) {
            EXPECT_EQ(months[9], "10 10月");
            EXPECT_FALSE(date.contains("Oct"));
        }
    }
}

// In every language the preview dialog's title is the language's, and its
// buttons keep one look, are wide enough for their measured captions and are
// one size on one line.
TEST(BrowserLanguages, PreviewDialogTitleAndButtonsFitEveryLanguage) {
    EnglishAfterwards restore;
    qvtest::TempDir dir("qvlangdlg");
    const std::filesystem::path file = dir.path() / "notes.txt";
    const std::vector<std::uint8_t> notes = {'n', 'o', 't', 'e', 's'};
    ASSERT_TRUE(qvtest::WriteFileBytes(file, notes));
    QSize englishRecovery;
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        CFilePreViewDlg dialog(nullptr);
        dialog.SetFiles(file.string(), "notes.txt");
        dialog.SetPreviewKind(CFilePreViewDlg::kOther);
        dialog.Initialise();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "notes.txt " + LoadLangString("PreviewTitle"));
        const QFontMetrics metrics(CButtonPlus::CaptionFont());
        for (CButtonPlus* button : {dialog.RecoveryButton(), dialog.CloseButton()}) {
            ASSERT_NE(button, nullptr);
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_FALSE(button->text().isEmpty());
            EXPECT_GE(button->width(), metrics.horizontalAdvance(button->text()) + 2 * CButtonPlus::kTextMargin);
            EXPECT_GE(button->height(), button->GetBitmapSize().height());
        }
        // Side by side in one size and on one line, so the captions share a baseline.
        EXPECT_EQ(dialog.RecoveryButton()->size(), dialog.CloseButton()->size());
        EXPECT_EQ(dialog.RecoveryButton()->geometry().top(), dialog.CloseButton()->geometry().top());
        // One set of pictures in every language: the same picture size as in English.
        if (language.index == 0) englishRecovery = dialog.RecoveryButton()->GetBitmapSize();
        EXPECT_EQ(dialog.RecoveryButton()->GetBitmapSize(), englishRecovery);
    }
}

// The folders a scan makes up and the result root's label read in the
// language in use, also after a switch: the root label made in German reads
// in Japanese once Japanese is chosen; a user's own folder that happens to be
// called "Lost Folders" keeps its name, and the carved type folders keep the
// type table's names in English only.
TEST(BrowserLanguages, MadeUpFoldersAndTheResultRootFollowTheLanguage) {
    EnglishAfterwards restore;
    ResourceManager::GetInstance()->SetLanguage(kGerman, "Deutsch.dat");
    PartitionEntry gap;
    gap.label = LoadLangString("LostDesc") + "-1";
    gap.fileSystemType = FsType::kUnallocated;
    const std::string germanLabel = MakeScanLabel(gap);
    EXPECT_EQ(germanLabel, "Verlorene Partition-1 (*:UNBEKANNT)");
    // A disk without partitions, scanned whole.
    PartitionEntry wholeDisk = gap;
    wholeDisk.label = LoadLangString("WholeDiskDesc");
    auto* wholeRoot = new CSystemRootNode("Root");
    wholeRoot->SetCaption(MakeScanLabel(wholeDisk));

    browsertest::RecordTree tree(FsType::kFat32);
    constexpr std::uint16_t kDeletedMadeUp = 9;
    CFileNode* lostFolders = tree.Folder(tree.Root(), "Lost Folders", kDeletedMadeUp);
    tree.Folder(lostFolders, "DIR1");
    CFileNode* ownFolder = tree.Folder(tree.Root(), "Lost Folders");
    CFileNode* carved = tree.FileSystemFolder(tree.Root(), "More Lost Files", FsType::kRaw);
    CFileNode* jpegs = tree.Folder(carved, "JPEG Graphics file");
    tree.File(jpegs, "Plenmoreth_000.JPG");
    CFileNode* unknownType = tree.Folder(carved, "QuattroPro 7 File");
    tree.File(unknownType, "Plenmoreth_000.QPWXYZ");

    auto* root = new CSystemRootNode("Root");
    root->SetCaption(germanLabel);
    root->AddSource(tree.Root());
    std::vector<CBindingNode*> nodes;
    for (CFileNode* record : {lostFolders, ownFolder, carved, jpegs, unknownType}) {
        CBindingNode* parent = nullptr;
        CBindingNode* node = root->AddRecord(record, &parent);
        ASSERT_NE(node, nullptr);
        nodes.push_back(node);
        if (parent) parent->Release();
    }
    browsertest::RecordTree partition(FsType::kUnallocated);
    CSystemDirectory* lostPartition = root->AddLostPartition(partition.Root(), nullptr);

    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        const std::string unknown = LoadLangString("UnknownFileSystem");
        ASSERT_FALSE(unknown.empty());
        EXPECT_EQ(root->GetCaption(), LoadLangString("LostDesc") + "-1 (*:" + unknown + ")");
        EXPECT_EQ(wholeRoot->GetCaption(), LoadLangString("WholeDiskDesc") + " (*:" + unknown + ")");
        EXPECT_EQ(nodes[0]->GetCaption(), LoadLangString("LostFolders"));
        EXPECT_EQ(nodes[1]->GetCaption(), "Lost Folders") << "a folder of the disk keeps its name";
        EXPECT_EQ(nodes[2]->GetCaption(), LoadLangString("MoreLostFiles"));
        EXPECT_EQ(lostPartition->GetCaption(), LostPartitionText() + "1(" + unknown + ")");
        // A type the desktop does not know keeps the table's name.
        EXPECT_EQ(nodes[4]->GetCaption(), "QuattroPro 7 File");
        if (language.index == 0) {
            EXPECT_EQ(nodes[3]->GetCaption(), "JPEG Graphics file");
        } else {
            EXPECT_NE(nodes[3]->GetCaption(), "JPEG Graphics file");
            EXPECT_FALSE(nodes[3]->GetCaption().empty());
        }
        if (language.index == kJapanese) {
            for (const std::string& caption : {root->GetCaption(), nodes[0]->GetCaption(), nodes[2]->GetCaption(),
                                               nodes[3]->GetCaption(), lostPartition->GetCaption()}) {
                EXPECT_TRUE(QString::fromStdString(caption).contains(QRegularExpression("[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}]")))
                    << caption;
            }
        }
    }
    lostPartition->Release();
    for (CBindingNode* node : nodes) node->Release();
    root->Release();
    wholeRoot->Release();
}
