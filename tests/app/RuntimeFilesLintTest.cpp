// Lint of the run-time files: every language key, Resource.xml element and
// built-in picture the program asks for exists in what ships beside it, and
// the six language files carry the same keys. The source is scanned for the
// look-up calls with literal arguments; Resource.xml is walked for the keys
// and pictures its items name.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/settings/LanguageSettings.h"
#include "platform/os/TextFile.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = QV_SOURCE_DIR;

struct Lookups {
    std::map<std::string, std::string> keys;      // key -> where asked
    std::map<std::string, std::string> elements;  // Resource.xml element -> where
    std::map<std::string, std::string> pictures;  // "bitmap/N" or "jpeg/N" -> where
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void ScanSource(const fs::path& file, Lookups& out) {
    static const std::regex key(R"re(LoadLangString\(\s*"([^"]+)"\s*\))re");
    static const std::regex element(R"re((?:GetResourceXmlNode|LoadSkin|LoadSkinItems)\(\s*"([^"]+)")re");
    // A text with a count is asked for by its key for many; the key with
    // "One" added must ship too.
    static const std::regex counted(R"re((?:LoadCountString|FormatCount)\(\s*"([^"]+)")re");
    static const std::regex picture(R"re(LoadResourceImage\(\s*(\d+)\s*,\s*kResource(Bitmap|Jpeg)\s*\))re");
    const std::string text = ReadAll(file);
    const std::string where = fs::relative(file, kRoot).string();
    for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it) out.keys[(*it)[1]] = where;
    for (std::sregex_iterator it(text.begin(), text.end(), counted), end; it != end; ++it) {
        out.keys[(*it)[1]] = where;
        out.keys[std::string((*it)[1]) + "One"] = where;
    }
    for (std::sregex_iterator it(text.begin(), text.end(), element), end; it != end; ++it)
        out.elements[(*it)[1]] = where;
    for (std::sregex_iterator it(text.begin(), text.end(), picture), end; it != end; ++it)
        out.pictures[std::string((*it)[2] == "Bitmap" ? "bitmap/" : "jpeg/") + std::string((*it)[1])] = where;
}

void ScanResourceXml(const TiXmlElement* element, const std::string& path, Lookups& out) {
    for (const TiXmlElement* e = element->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const std::string where = "Resource.xml " + path + "/" + e->Value();
        for (const char* attribute : {"caption", "caption1", "caption2", "url"})
            if (const char* value = e->Attribute(attribute); value != nullptr && *value != '\0')
                out.keys[value] = where;
        const char* folder = e->Attribute("Catalog") != nullptr ? "jpeg/" : "bitmap/";
        for (const char* attribute : {"normal", "over", "click", "disable", "press"}) {
            int id = 0;
            if (e->QueryIntAttribute(attribute, &id) == TIXML_SUCCESS && id != 0)
                out.pictures[folder + std::to_string(id)] = where;
        }
        ScanResourceXml(e, path + "/" + e->Value(), out);
    }
}

// The keys of section "string" with their values.
std::map<std::string, std::string> LanguageKeys(const fs::path& file) {
    std::map<std::string, std::string> keys;
    const auto content = platform::ReadTextFile(file);
    if (!content) return keys;
    std::istringstream in(content->text);
    std::string line;
    bool inString = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            inString = line == "[string]";
            continue;
        }
        const size_t eq = line.find('=');
        if (inString && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

std::set<std::string> BuiltInPictures() {
    static const std::regex alias(R"re(alias="((?:bitmap|jpeg)/\d+)")re");
    std::set<std::string> out;
    const std::string text = ReadAll(kRoot / "app" / "resources.qrc");
    for (std::sregex_iterator it(text.begin(), text.end(), alias), end; it != end; ++it) out.insert((*it)[1]);
    return out;
}

Lookups CollectLookups() {
    Lookups lookups;
    for (const char* folder : {"app", "browser", "wizard"}) {
        if (!fs::exists(kRoot / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
            const auto ext = entry.path().extension();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) ScanSource(entry.path(), lookups);
        }
    }
    if (fs::exists(kRoot / "main.cpp")) ScanSource(kRoot / "main.cpp", lookups);
    TiXmlDocument doc;
    if (doc.LoadFile((kRoot / "Resource.xml").c_str(), TIXML_ENCODING_UTF8) && doc.RootElement() != nullptr)
        ScanResourceXml(doc.RootElement(), "", lookups);
    return lookups;
}

}  // namespace

TEST(RuntimeFilesLint, EverythingTheProgramAsksForShipsBesideIt) {
    const Lookups lookups = CollectLookups();
    // The scanner itself must see the look-ups it was written for.
    for (const char* known : {"LostDesc", "FreeOf", "caption", "helpUrl", "UnreadableSectorsOne"})
        EXPECT_EQ(lookups.keys.count(known), 1u) << "the source scan missed key " << known;
    EXPECT_EQ(lookups.elements.count("ShowAd"), 1u) << "the source scan missed element ShowAd";
    EXPECT_FALSE(lookups.pictures.empty()) << "the source scan found no picture";

    const auto english = LanguageKeys(kRoot / "English.dat");
    for (const auto& [key, where] : lookups.keys)
        EXPECT_EQ(english.count(key), 1u) << "language key \"" << key << "\" asked for by " << where;

    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile((kRoot / "Resource.xml").c_str(), TIXML_ENCODING_UTF8));
    for (const auto& [name, where] : lookups.elements)
        EXPECT_NE(doc.RootElement()->FirstChildElement(name.c_str()), nullptr)
            << "Resource.xml element \"" << name << "\" asked for by " << where;

    const std::set<std::string> pictures = BuiltInPictures();
    for (const auto& [picture, where] : lookups.pictures)
        EXPECT_EQ(pictures.count(picture), 1u) << "built-in picture " << picture << " asked for by " << where;
}

TEST(RuntimeFilesLint, TheSixLanguageFilesCarryTheSameKeys) {
    const auto english = LanguageKeys(kRoot / "English.dat");
    ASSERT_FALSE(english.empty());
    for (const LanguageInfo& language : kLanguages) {
        const auto keys = LanguageKeys(kRoot / language.fileName);
        ASSERT_FALSE(keys.empty()) << language.fileName << " is missing or has no [string] section";
        for (const auto& [key, value] : english) {
            const auto it = keys.find(key);
            ASSERT_NE(it, keys.end()) << language.fileName << " lacks \"" << key << "\"";
            EXPECT_FALSE(it->second.empty()) << language.fileName << ": \"" << key << "\" is empty";
            // Lines stay lines in every language.
            EXPECT_EQ(it->second.find("\\n") == std::string::npos, value.find("\\n") == std::string::npos)
                << language.fileName << ": \"" << key << "\"";
        }
        for (const auto& [key, value] : keys)
            EXPECT_EQ(english.count(key), 1u) << language.fileName << " has \"" << key << "\", which English lacks";
    }
}

// The conversions of a format text in order ("%lld", "%s", ...).
std::vector<std::string> Conversions(const std::string& text) {
    static const std::regex conversion(R"re(%[-+ #0-9.]*(?:ll|l|h)?[a-zA-Z%])re");
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), conversion), end; it != end; ++it) out.push_back((*it)[0]);
    return out;
}

// A count's singular text takes what its text for many takes, in every
// language, so either can be filled in with the same arguments.
TEST(RuntimeFilesLint, SingularTextsTakeTheArgumentsOfTheirTextForMany) {
    int singulars = 0;
    for (const LanguageInfo& language : kLanguages) {
        const auto keys = LanguageKeys(kRoot / language.fileName);
        for (const auto& [key, value] : keys) {
            if (key.size() <= 3 || key.compare(key.size() - 3, 3, "One") != 0) continue;
            const auto many = keys.find(key.substr(0, key.size() - 3));
            if (many == keys.end()) continue;  // a key that merely ends in "One"
            ++singulars;
            EXPECT_EQ(Conversions(value), Conversions(many->second)) << language.fileName << ": \"" << key << "\"";
        }
    }
    EXPECT_GT(singulars, 0);
}

// Texts that tell the user to press a button name it by the caption the
// button shows in the same language, in the language's own way of saying
// "press <button>".
TEST(RuntimeFilesLint, TextsNameButtonsByTheirCaptions) {
    struct Press {
        const char* file;
        const char* before;  // the words around the caption
        const char* after;
    };
    const Press presses[] = {{"English.dat", "Press ", " "},         {"Japanese.dat", "", "を押す"},
                             {"Deutsch.dat", "auf ", ","},           {"French.dat", "sur ", " "},
                             {"Spanish.dat", "Pulse ", " "},         {"Portuguesa(Br).dat", "em ", " "}};
    struct Mention {
        const char* text;    // the text's key
        const char* button;  // the key of the button's caption
    };
    const Mention mentions[] = {{"Sure2Pause", "ContinueBtn"}};
    ASSERT_EQ(std::size(presses), kLanguages.size());
    for (const Press& press : presses) {
        const auto keys = LanguageKeys(kRoot / press.file);
        for (const Mention& m : mentions) {
            ASSERT_EQ(keys.count(m.text), 1u) << press.file;
            ASSERT_EQ(keys.count(m.button), 1u) << press.file;
            const std::string named = press.before + keys.at(m.button) + press.after;
            EXPECT_NE(keys.at(m.text).find(named), std::string::npos)
                << press.file << ": \"" << keys.at(m.text) << "\" does not say \"" << named << "\"";
        }
    }
}
