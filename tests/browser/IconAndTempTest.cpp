// The extension icon cache's keys and caching, and the private folder of
// temporary preview files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>
#include <fstream>

#include "browser/cache/CTempPathNameSingle.h"
#include "browser/model/CFileSelIconManager.h"
#include "tests/browser/ModelTestSupport.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;

// Only the text after the last dot of the last path part counts, so "archive.tar.gz" gives "gz". A
// dot in a folder name is ignored with either kind of slash, and a missing or empty extension
// gives the empty key.
TEST(IconCache, KeysAreLowerCaseExtensionsOfTheLastPathPart) {
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {{"Photo.JPG", "jpg"},          {"photo.jpg", "jpg"},   {"archive.tar.gz", "gz"},
                 {"README", ""},                {"dir.old\\readme", ""}, {"dir.old/readme", ""},
                 {"/a/b.c/Movie.MKV", "mkv"},   {"trailing.", ""}};
    for (const Case& c : cases) EXPECT_EQ(CFileSelIconManager::ExtensionKey(c.name), c.key) << c.name;
}

// The cache asks with a made-up name built from the key, not with the caller's file name: "A.JPG"
// has the key "jpg" and asks for "1.jpg", while "README" has the empty key and asks for "1".
TEST(IconCache, OneQueryPerKnownKeyAndAFailedKeyIsAskedAgain) {
    CFileSelIconManager cache;
    std::vector<std::string> asked;
    cache.SetQueryForTests([&](const std::string& name, bool) -> std::optional<CFileSelIconManager::ShellInfo> {
        asked.push_back(name);
        if (name == "1.bad") return std::nullopt;
        return CFileSelIconManager::ShellInfo{"type of " + name, {"icon-" + name}};
    });
    const IconTypeEntry* jpg = cache.GetFileTypeInfo("A.JPG");
    ASSERT_NE(jpg, nullptr);
    EXPECT_EQ(cache.GetFileTypeInfo("b.jpg"), jpg);
    EXPECT_EQ(jpg->typeName, "type of 1.jpg");
    EXPECT_EQ(cache.IconNames(jpg->iconIndex), (std::vector<std::string>{"icon-1.jpg"}));
    EXPECT_NE(cache.GetFileTypeInfo("README"), nullptr);
    EXPECT_EQ(cache.GetFileTypeInfo("x.bad"), nullptr);
    EXPECT_EQ(cache.GetFileTypeInfo("y.bad"), nullptr);
    // "b.jpg" left no question because "A.JPG" had already filled its key, while "1.bad" appears
    // twice because a failure is not remembered.
    EXPECT_EQ(asked, (std::vector<std::string>{"1.jpg", "1", "1.bad", "1.bad"}));
    cache.Clear();
    EXPECT_NE(cache.GetFileTypeInfo("c.jpg"), nullptr);
    EXPECT_EQ(asked.size(), 5u) << "a cleared cache asks again";
    // The pointer was taken before Clear, so clearing may forget the keys but must not free the
    // entries that rows still point to.
    EXPECT_EQ(jpg->typeName, "type of 1.jpg") << "entries handed out stay valid";
}

TEST(IconCache, ALanguageSwitchRenamesTheTypesOfRowsAlreadyMade) {
    CFileSelIconManager cache;
    std::string language = "en";
    // The language is captured by reference, so assigning "de" later changes the answers without
    // setting a new query.
    cache.SetQueryForTests([&](const std::string& name, bool folder) -> std::optional<CFileSelIconManager::ShellInfo> {
        return CFileSelIconManager::ShellInfo{language + (folder ? " folder " : " file ") + name, {"icon"}};
    });
    const IconTypeEntry* jpg = cache.GetFileTypeInfo("a.jpg");
    const IconTypeEntry* folder = cache.GetFolderTypeInfo("/tmp");
    ASSERT_NE(jpg, nullptr);
    ASSERT_NE(folder, nullptr);
    language = "de";
    // Asks again for each known type under the name used before, "1.jpg" for the extension and
    // "/tmp" for the folder, and writes the answer into the existing entry.
    cache.Relocalise();
    EXPECT_EQ(jpg->typeName, "de file 1.jpg");
    EXPECT_EQ(folder->typeName, "de folder /tmp");
    EXPECT_EQ(cache.GetFileTypeInfo("b.JPG"), jpg) << "the same entry, renamed in place";
}

// With the German locale the system's own names are German ("Ordner").
TEST(IconCache, TypeNamesFollowTheDefaultLocale) {
    CFileSelIconManager cache;
    const IconTypeEntry* folder = cache.GetFolderTypeInfo(QV_SOURCE_DIR);
    ASSERT_NE(folder, nullptr);
    // A copy is needed, since Relocalise changes the entry's own string in place.
    const std::string english = folder->typeName;
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    cache.Relocalise();
    const std::string german = folder->typeName;
    // The default locale belongs to the whole process, so it is put back before the checks and
    // later tests do not run in German.
    QLocale::setDefault(saved);
    cache.Relocalise();
    EXPECT_EQ(german, "Ordner");
    EXPECT_EQ(folder->typeName, english);
}

TEST(IconCache, TheMimeDatabaseDescribesExtensionsAndFolders) {
    CFileSelIconManager cache;
    const IconTypeEntry* png = cache.GetFileTypeInfo("x.png");
    ASSERT_NE(png, nullptr);
    EXPECT_FALSE(png->typeName.empty());
    // Icon names differ in detail, so it is enough that the first one contains "image".
    EXPECT_NE(cache.IconNames(png->iconIndex).front().find("image"), std::string::npos);
    EXPECT_NE(cache.GetFolderTypeInfo(QV_SOURCE_DIR), nullptr);
    EXPECT_EQ(cache.GetFolderTypeInfo("/no/such/folder/here"), nullptr);
}

TEST(TempFiles, NamesLiveFreeInAPrivateFolderThatGoesWithTheMaker) {
    qvtest::TempDir base;
    // Declared outside the inner block so that the path can still be checked after the maker is
    // destroyed.
    std::filesystem::path folder;
    std::string last;
    {
        CTempPathNameSingle maker(base.path());
        folder = maker.Folder();
        ASSERT_FALSE(folder.empty());
        struct stat st {};
        // lstat looks at the entry itself and would not follow a link, so the mode read is that of
        // the folder. The mask keeps the permission bits, and 0700 leaves access to the owner
        // alone.
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        const std::string first = maker.MakeTempFileName();
        // No file has been created under the first name yet, so the two names must differ without
        // help from the disk.
        last = maker.MakeTempFileName();
        for (const std::string& name : {first, last}) {
            EXPECT_EQ(std::filesystem::path(name).parent_path(), folder);
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(std::filesystem::path(name).filename().string().rfind("~@!", 0), 0u);
            EXPECT_EQ(std::filesystem::path(name).extension(), ".tmp");
            EXPECT_FALSE(std::filesystem::exists(name)) << "handed out with no file behind it";
            EXPECT_EQ(name.find("//"), std::string::npos);
        }
        EXPECT_NE(first, last);

        // A used name goes with its .doc and .xls namesakes, read-only ones too.
        const int fd = CTempPathNameSingle::CreateTempFile(first);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_LT(CTempPathNameSingle::CreateTempFile(first), 0) << "never opens an existing file";
        std::string doc = first, xls = first;
        // Swaps the last four characters, ".tmp", for the other extension, so all three files
        // share one stem.
        doc.replace(doc.size() - 4, 4, ".doc");
        xls.replace(xls.size() - 4, 4, ".xls");
        std::ofstream(doc) << "d";
        std::ofstream(xls) << "x";
        ::chmod(doc.c_str(), 0400);
        maker.DeleteTempFile(first);
        for (const std::string& name : {first, doc, xls}) EXPECT_FALSE(std::filesystem::exists(name)) << name;

        // Nothing outside the private folder is touched.
        const auto outside = base.path() / "~@!1.tmp";
        // The name has the same prefix and extension as the maker's own files, so only its folder
        // can save it from deletion.
        std::ofstream(outside) << "keep";
        maker.DeleteTempFile(outside.string());
        EXPECT_TRUE(std::filesystem::exists(outside));

        // A link planted under a fresh name is not followed.
        const std::string planted = maker.MakeTempFileName();
        // The link points to a file that exists, so an open that followed it would succeed and
        // return a valid descriptor.
        std::filesystem::create_symlink(outside, planted);
        EXPECT_LT(CTempPathNameSingle::CreateTempFile(planted), 0);
    }
    // The planted link was still inside when the maker was destroyed, so removing the folder has
    // to cope with leftover entries.
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the private folder goes at the end";
}
