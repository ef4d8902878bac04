// The browser's configuration (Res folder, Languange.ini) and the skin
// file's reading rules.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <fstream>

#include "browser/model/CFileSelCtrlConfig.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/model/SharedTexts.h"
#include "browser/views/BrowserSkin.h"
#include "platform/os/Profile.h"
#include "tests/browser/ModelTestSupport.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;

namespace {

// Skin readings change the shared captions; each test gives them back.
struct SharedTextsGuard {
    std::string categories[kCategoryCount];
    std::string lost = LostPartitionText();
    SharedTextsGuard() {
        for (int i = 0; i < kCategoryCount; ++i) categories[i] = CategoryCaption(i);
    }
    ~SharedTextsGuard() {
        for (int i = 0; i < kCategoryCount; ++i) SetCategoryCaption(i, categories[i]);
        SetLostPartitionText(lost);
    }
};

}  // namespace

TEST(BrowserConfig, LanguageIndexPicksTheSubfolder) {
    struct Case {
        const char* ini;  // nullptr: no file
        int index;
        const char* folder;  // relative to the resource folder; "" the folder itself
    } cases[] = {
        {nullptr, 0, "Eng"},          {"[Language]\nId=1\n", 1, "Jpn"},   {"[Language]\nId=5\n", 5, "Por(Br)"},
        {"[Language]\nId=6\n", 6, ""}, {"[Language]\nId=-1\n", -1, ""},   {"[Language]\nOther=3\n", 0, "Eng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "no file");
        qvtest::TempDir dir;
        if (c.ini) std::ofstream(dir.path() / "Languange.ini") << c.ini;
        CFileSelCtrlConfig config(dir.path());
        EXPECT_EQ(config.GetLanguageIndex(), c.index);
        const auto expected = *c.folder ? dir.path() / c.folder : dir.path();
        EXPECT_EQ(config.GetLanguageFolder(), expected);
        EXPECT_EQ(config.GetSkinFilePath(), expected / "FileSelCtrl.xml");
    }
}

TEST(BrowserConfig, SetLanguageWritesOnlyAChange) {
    qvtest::TempDir dir;
    CFileSelCtrlConfig config(dir.path());
    EXPECT_FALSE(config.SetLanguage(0));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Languange.ini")) << "nothing written for the same index";
    EXPECT_TRUE(config.SetLanguage(2));
    EXPECT_EQ(config.GetLanguageFolder(), dir.path() / "Ger");
    EXPECT_EQ(platform::ProfileGetInt(dir.path() / "Languange.ini", "Language", "Id", -9), 2);
    EXPECT_TRUE(config.SetLanguage(9));
    EXPECT_EQ(config.GetLanguageFolder(), dir.path() / "Ger") << "an unknown index keeps the subfolder";
    EXPECT_EQ(CFileSelCtrlConfig(dir.path()).GetLanguageIndex(), 9);
}

TEST(BrowserSkinFile, KeysFollowTheFileRules) {
    struct Case {
        const char* what;
        const char* xml;
        std::function<void(const BrowserSkin&)> check;
    } cases[] = {
        {"element without the integer key reads 0",
         "<R><PublicResource><CommandCtrl ColorTop='255'/></PublicResource></R>",
         [](const BrowserSkin& s) {
             EXPECT_EQ(s.commandHeight, 0);
             EXPECT_EQ(s.commandTop, 255u);
             EXPECT_EQ(s.commandBottom, 0u);
         }},
        {"absent element keeps the defaults", "<R><PublicResource/></R>",
         [](const BrowserSkin& s) {
             EXPECT_EQ(s.commandHeight, 32);
             EXPECT_EQ(s.commandTop, Rgb(241, 247, 255));
         }},
        {"integers read like the INI reader", "<R><RightCommand ButtonPos='  -12px'/></R>",
         [](const BrowserSkin& s) { EXPECT_EQ(s.rightButtonPos, -12); }},
        {"a 29-byte tip is taken, 30 bytes are not",
         "<R><PublicResource><ViewButton IconViewTip='12345678901234567890123456789' "
         "ReportViewTip='123456789012345678901234567890'/></PublicResource></R>",
         [](const BrowserSkin& s) {
             EXPECT_EQ(s.viewButton.iconViewTip, "12345678901234567890123456789");
             EXPECT_EQ(s.viewButton.reportViewTip, "Details");
             EXPECT_EQ(s.viewButton.buttonWidth, 0) << "present element, absent key";
         }},
        {"a UTF-8 tip is measured in bytes",
         "<R><PublicResource><ViewButton IconViewTip='\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"
         "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4'/></PublicResource></R>",
         [](const BrowserSkin& s) { EXPECT_EQ(s.viewButton.iconViewTip, "Large icons"); }},
        {"only the first of two elements is read",
         "<R><PublicResource><SplitterBar Width='4'/></PublicResource>"
         "<PublicResource><SplitterBar Width='9'/></PublicResource></R>",
         [](const BrowserSkin& s) { EXPECT_EQ(s.splitterWidth, 4); }},
        {"tree names hold 19 bytes",
         "<R><TreeName TreeName0='Pfad' TreeName1='12345678901234567890'/></R>",
         [](const BrowserSkin& s) {
             EXPECT_EQ(s.treeNames[0], "Pfad");
             EXPECT_EQ(s.treeNames[1], "Type");
         }},
        {"tab colours absent in a present element are black", "<R><TabCtrl Font='Verdana'/></R>",
         [](const BrowserSkin& s) {
             EXPECT_EQ(s.tab.captionNormal, 0u);
             EXPECT_EQ(s.tab.font, "Verdana");
             EXPECT_EQ(s.tab.fontPoints, 0);
         }},
    };
    SharedTextsGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiXmlDocument doc;
        doc.Parse(c.xml);
        ASSERT_NE(doc.RootElement(), nullptr);
        BrowserSkin skin;
        ReadBrowserSkin(doc.RootElement(), skin);
        c.check(skin);
    }
}

TEST(BrowserSkinFile, ShippedFilesParseAndNameTheirBitmaps) {
    SharedTextsGuard guard;
    const std::filesystem::path res = std::filesystem::path(QV_SOURCE_DIR) / "Res";
    for (const char* lang : {"Eng", "Jpn", "Ger", "Fra", "Spa", "Por(Br)"}) {
        SCOPED_TRACE(lang);
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile((res / lang / "FileSelCtrl.xml").string().c_str())) << doc.ErrorDesc();
        BrowserSkin skin;
        ReadBrowserSkin(doc.RootElement(), skin);
        for (const std::string& bmp :
             {skin.checkState.fileName, skin.viewButton.iconView, skin.viewButton.reportView,
              skin.viewButton.splitterView, skin.viewButton.previewView, skin.arrow.fileName,
              skin.treeType.fileName, skin.treeType32, skin.scrollNormal, skin.scrollHover, skin.scrollClick})
            EXPECT_TRUE(std::filesystem::is_regular_file(res / lang / bmp)) << bmp;
        EXPECT_GT(skin.commandHeight, 0);
    }
    EXPECT_EQ(CFileSelCtrlConfig(res).GetLanguageIndex(), 0);

    // The shipped file-type list fills every category but "Other".
    CFileVirtualNodeManager manager;
    manager.CreateRoots(res / "FileType.xml", platform::CivilTime{2026, 1, 0, 1});
    const auto categories = manager.TypeRoot()->GetChildNodes();
    ASSERT_EQ(categories.size(), 6u);
    for (std::size_t i = 0; i + 1 < categories.size(); ++i) EXPECT_FALSE(categories[i]->GetChildNodes().empty()) << i;
    EXPECT_NE(static_cast<CFileTypeNode*>(categories[0].get())->ExtensionNode("jpg"), nullptr);
}

TEST(BrowserSkinFile, LostPartitionTextComesFromThePreviewTexts) {
    SharedTextsGuard guard;
    TiXmlDocument doc;
    doc.Parse("<R><PreviewWnd><TextResource><LostPartition>Verlorene Partition</LostPartition>"
              "</TextResource></PreviewWnd></R>");
    BrowserSkin skin;
    ReadBrowserSkin(doc.RootElement(), skin);
    EXPECT_EQ(LostPartitionText(), "Verlorene Partition");
    TiXmlDocument tooLong;
    tooLong.Parse(("<R><PreviewWnd><TextResource><LostPartition>" + std::string(50, 'x') +
                   "</LostPartition></TextResource></PreviewWnd></R>").c_str());
    ReadBrowserSkin(tooLong.RootElement(), skin);
    EXPECT_EQ(LostPartitionText(), "Verlorene Partition") << "50 bytes do not fit the field";
}

TEST(BrowserSkinFile, MissingOrBrokenFileChangesNothing) {
    qvtest::TempDir dir;
    std::ofstream(dir.path() / "broken.xml") << "<R><TypeTree Gra='Bilder'>";
    const std::string before = CategoryCaption(1);
    EXPECT_FALSE(LoadBrowserSkin(dir.path() / "broken.xml"));
    EXPECT_FALSE(LoadBrowserSkin(dir.path() / "missing.xml"));
    EXPECT_EQ(CategoryCaption(1), before);
}

TEST(SharedTexts, FileSystemNamesOfLostPartitionCaptions) {
    struct Case {
        FileSystemTypeCode code;
        const char* name;
    };
    const Case cases[] = {{FsType::kFat12, "FAT12"},      {FsType::kFat16, "FAT16"}, {FsType::kFat32, "FAT32"},
                          {FsType::kNtfs, "NTFS"},        {FsType::kExt2, "EXT2"},   {FsType::kExt3, "EXT3"},
                          {FsType::kRaw, "RAW"},          {FsType::kExFat, "EXFAT"}, {FsType::kUnallocated, "UNKNOWN"},
                          {FsType::kUnknown, "UNKNOWN"}};
    for (const Case& c : cases) EXPECT_EQ(FileSystemName(c.code), c.name) << ToStoredCode(c.code);
}
