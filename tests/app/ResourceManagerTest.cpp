// Language texts, the picture and font caches and the skin description.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QLocale>
#include <QPainter>
#include <QRawFont>
#include <filesystem>
#include <fstream>

#include "app/ResourceManager.h"
#include "app/ResourceXml.h"
#include "platform/os/Paths.h"
#include "tests/app/SkinTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A program folder of its own with the given files; restores the source tree
// and English on the way out.
class ProgramFolder {
public:
    // The process id keeps test programs running side by side apart. Within one process the path
    // is the same each time, so two of these must not be alive together: the second would wipe the
    // first one's files.
    ProgramFolder() : dir_(fs::temp_directory_path() / ("qv-progdir-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The folder is switched before the reload, so that the description of the source tree is
        // dropped and look-ups go to this still empty folder.
        platform::SetProgramDirForTests(dir_);
        ReloadResourceXml();
    }
    ~ProgramFolder() {
        // Comes before SetLanguage, which builds the language file's path from the program folder
        // in force at that moment. The other way round, the path would point into the folder
        // removed below.
        platform::SetProgramDirForTests(QV_SOURCE_DIR);
        ReloadResourceXml();
        ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
        fs::remove_all(dir_);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next look-up. An existing file of that name is replaced.
    void Write(const std::string& name, const std::string& text) const { std::ofstream(dir_ / name) << text; }

private:
    fs::path dir_;
};

}  // namespace

TEST(LangText, LooksUpKeysOfTheStringSectionAnew) {
    ProgramFolder folder;
    // The doubled backslash puts a backslash and an "n" into the file, not a line break;
    // LoadLangString turns the pair into one. "OnlyHere" sits in another section and must not be
    // found.
    folder.Write("Test.dat", "[other]\nOnlyHere=wrong section\n[string]\nTwoLines=first\\nsecond\nPlain=  text  \n");
    ResourceManager::GetInstance()->SetLanguage(0, "Test.dat");
    struct Case {
        const char* key;
        std::string expected;
    } cases[] = {
        {"TwoLines", "first\nsecond"},
        {"plain", "text"},  // keys ignore case, blanks around the value go
        {"Missing", ""},    // never the key itself
        {"OnlyHere", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadLangString(c.key), c.expected) << (c.key ? c.key : "(null)");
    // Read anew at each call: a changed file shows at once.
    folder.Write("Test.dat", "[string]\nPlain=changed\n");
    // No SetLanguage in between, so the new text can only come from reading the file again.
    EXPECT_EQ(LoadLangString("Plain"), "changed");
    // No language file yet or a missing one: empty texts.
    ResourceManager::GetInstance()->SetLanguage(0, "Absent.dat");
    EXPECT_EQ(LoadLangString("Plain"), "");
    EXPECT_EQ(ResourceManager::GetInstance()->SetLanguage(0, nullptr), -1);
}

TEST(ResourceManager, SetLanguageMakesThePathAndSwitchesTheFontFace) {
    ResourceManager* rm = ResourceManager::GetInstance();
    const int written = rm->SetLanguage(0, "English.dat");
    const std::string path = rm->LanguageFilePath();
    EXPECT_EQ(path, platform::GetExeDirectory() + "English.dat");
    // The result is one more than the path's length: a path of 14 characters gives 15.
    EXPECT_EQ(written, static_cast<int>(path.size()) + 1);  // ASCII path: one UTF-16 unit per byte
    // Of these arguments, 600 comes out as the DemiBold weight and the final 1 as underline.
    const QFont before = rm->GetFont(16, 600, 1);
    EXPECT_EQ(before.family(), QString("Arial"));
    EXPECT_TRUE(before.underline());
    EXPECT_EQ(before.weight(), QFont::DemiBold);
    rm->SetLanguage(1, "English.dat");
    // Copied, because FontFaceName changes with the next switch of language and the old face is
    // compared again at the end.
    const std::string japanese = FontFaceName;
    EXPECT_NE(japanese, "Arial");
    // The same arguments as before must give the new face, so a font cached under the former
    // language may not be handed out.
    EXPECT_EQ(rm->GetFont(16, 600, 1).family(), QString::fromStdString(japanese));
    EXPECT_EQ(rm->GetFont(16, 600, 1).pixelSize(), before.pixelSize());
    rm->SetLanguage(0, "English.dat");
    EXPECT_EQ(rm->GetFont(16, 600, 1).family(), QString("Arial"));
    // Sets the face without touching the language file, and must choose the same one as
    // SetLanguage did for index 1.
    SetDefaultFontFace(1);
    EXPECT_EQ(FontFaceName, japanese);
    SetDefaultFontFace(0);
}

// With Japanese chosen the fonts are made in a face that itself holds the
// Japanese texts ("Meiryo UI" where it is installed, else an installed face of
// Japanese writing), so the menu's Japanese entry is never drawn blank.
TEST(ResourceManager, JapaneseFontsHoldTheJapaneseMenuEntry) {
    ASSERT_FALSE(QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
        << "no Japanese font is installed (tools/install-deps installs one)";
    ResourceManager* rm = ResourceManager::GetInstance();
    rm->SetLanguage(1, "Japanese.dat");
    const QString entry = QString::fromStdString(LoadLangString("LanguageJapanese"));
    ASSERT_FALSE(entry.isEmpty());
    const QFont font = rm->GetFont(15, 500, 0);
    // QFontInfo names the face really used after matching, whereas QFont::family would just repeat
    // the one asked for.
    const QString face = QFontInfo(font).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(face).contains(QFontDatabase::Japanese)) << face.toStdString();
    // A raw font is one physical face without Qt's fallback to others, so a missing character
    // shows up here even if normal drawing would borrow it from another font.
    const QRawFont raw = QRawFont::fromFont(font);
    for (const QChar c : entry) EXPECT_TRUE(raw.supportsCharacter(c)) << face.toStdString() << " lacks U+" << std::hex << static_cast<unsigned>(c.unicode());
    rm->SetLanguage(0, "English.dat");
}

TEST(ResourceManager, TheLanguageSetsTheLocaleOfDatesAndTypeNames) {
    const std::pair<int, QLocale::Language> cases[] = {
        {0, QLocale::English}, {1, QLocale::Japanese}, {2, QLocale::German},
        {3, QLocale::French},  {4, QLocale::Spanish},  {5, QLocale::Portuguese},
    };
    ResourceManager* rm = ResourceManager::GetInstance();
    for (const auto& [index, language] : cases) {
        rm->SetLanguage(index, "English.dat");
        // A default-constructed QLocale is the program-wide default. The file name stays
        // "English.dat" throughout, so the index alone decides the locale.
        EXPECT_EQ(QLocale().language(), language) << index;
    }
    rm->SetLanguage(0, "English.dat");
}

TEST(ResourceManager, PicturesAreLoadedOnceUntilTheCacheIsCleared) {
    ResourceManager* rm = ResourceManager::GetInstance();
    auto first = rm->LoadResourceImage(361, kResourceBitmap);
    ASSERT_NE(first, nullptr) << "the built-in picture 361 is missing";
    EXPECT_EQ(rm->LoadResourceImage(361, kResourceBitmap), first);
    rm->ClearImageCache();
    auto again = rm->LoadResourceImage(361, kResourceBitmap);
    ASSERT_NE(again, nullptr);
    // `first` is still held, so its address cannot be used again for the new picture; different
    // pointers therefore prove a fresh load.
    EXPECT_NE(again, first);
    EXPECT_FALSE(first->isNull()) << "a picture an item holds stays valid";
    EXPECT_EQ(rm->LoadResourceImage(99999, kResourceBitmap), nullptr);
    // The kind is part of the look-up: 361 exists as a bitmap, and having it in the cache must not
    // satisfy a request for a JPEG.
    EXPECT_EQ(rm->LoadResourceImage(361, kResourceJpeg), nullptr);
}

TEST(ResourceManager, DrawImageRefusesMissingThingsAndKeysOutTheTransparentColour) {
    const platform::ui::ColorRef magenta = platform::ui::Rgb(255, 0, 255);
    QImage pic(2, 1, QImage::Format_RGB32);
    pic.setPixel(0, 0, qRgb(255, 0, 255));
    pic.setPixel(1, 0, qRgb(0, 128, 0));
    // Registers the picture under an id, so that LoadResourceImage finds it without a built-in
    // resource.
    ResourceManager::GetInstance()->AddImage(90001, kResourceBitmap, pic);
    auto picture = ResourceManager::GetInstance()->LoadResourceImage(90001, kResourceBitmap);
    QImage target(4, 2, QImage::Format_RGB32);
    target.fill(QColor(1, 2, 3));
    QPainter p(&target);
    platform::ui::Canvas dc(p);
    // A missing canvas or picture gives -2, a picture without pixels -3, and a drawn one 1.
    EXPECT_EQ(ResourceManager::DrawImage(nullptr, picture, 0, 0, 4, 2, 0), -2);
    EXPECT_EQ(ResourceManager::DrawImage(&dc, nullptr, 0, 0, 4, 2, 0), -2);
    EXPECT_EQ(ResourceManager::DrawImage(&dc, std::make_shared<const QImage>(), 0, 0, 4, 2, 0), -3);
    EXPECT_EQ(ResourceManager::DrawImage(&dc, picture, 0, 0, 4, 2, magenta), 1);
    p.end();
    // The 2x1 picture is stretched to 4x2, so its magenta pixel covers columns 0 and 1 and its
    // green one columns 2 and 3. The left half keeps the background. Exact colours at (1,1) and
    // (2,0), on both sides of the seam, also show that scaling does not blend the two.
    EXPECT_EQ(skintest::Pixel(target, 0, 0), platform::ui::Rgb(1, 2, 3));
    EXPECT_EQ(skintest::Pixel(target, 1, 1), platform::ui::Rgb(1, 2, 3));
    EXPECT_EQ(skintest::Pixel(target, 2, 0), platform::ui::Rgb(0, 128, 0));
    EXPECT_EQ(skintest::Pixel(target, 3, 1), platform::ui::Rgb(0, 128, 0));
}

TEST(ResourceXml, FindsChildrenOfTheRootWhateverItsCaseAndRetriesAfterFailure) {
    ProgramFolder folder;
    EXPECT_EQ(GetResourceXmlNode("MessageBox"), nullptr) << "no file yet";
    folder.Write("Resource.xml", "<Other><MessageBox/></Other>");
    // There is no ReloadResourceXml between these steps: a failed look-up must not be remembered,
    // or the good file written next would go unnoticed.
    EXPECT_EQ(GetResourceXmlNode("MessageBox"), nullptr) << "root must be Resource";
    folder.Write("Resource.xml", "<RESOURCE><ShowAd/><MessageBox id='1'/></RESOURCE>");
    const TiXmlElement* box = GetResourceXmlNode("MessageBox");
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->Attribute("id"), "1");
    EXPECT_EQ(GetResourceXmlNode("messagebox"), nullptr) << "element names are exact";
    EXPECT_EQ(GetResourceXmlNode(nullptr), nullptr);
}
