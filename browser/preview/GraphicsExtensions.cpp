/*
 * Keeps one list of extensions for the whole process, filled from XML and read by the name test.
 * Loading, testing and copying all take the same mutex, so they may run on different threads.
 * Until a load has succeeded the list is empty and no name matches.
 */
#include "browser/preview/GraphicsExtensions.h"

#include <tinyxml.h>

#include <mutex>

#include "browser/model/CFileSelCtrlConfig.h"

namespace FileSelCtrl {
namespace {

struct ExtensionList {
    std::mutex mutex;
    std::vector<std::string> entries;
};

ExtensionList& List() {
    static ExtensionList list;
    return list;
}

}  // namespace

void LoadGraphicsExtensions(const std::filesystem::path& fileTypeXml) {
    TiXmlDocument doc;
    // Parsing is done before the lock is taken, so readers wait only while entries are appended.
    if (!doc.LoadFile(fileTypeXml.string().c_str())) return;
    const TiXmlElement* root = doc.RootElement();
    const TiXmlElement* graphics = root ? root->FirstChildElement("Graphics") : nullptr;
    if (graphics == nullptr) return;
    ExtensionList& list = List();
    std::lock_guard lock(list.mutex);
    for (const TiXmlElement* e = graphics->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const char* text = e->GetText();
        // GetText gives null for an element without text, and a std::string must not be built from
        // null.
        list.entries.emplace_back(text ? text : "");
    }
}

void LoadGraphicsExtensions() {
    LoadGraphicsExtensions(CFileSelCtrlConfig::GetInstance().GetResourcePath() / "FileType.xml");
}

// "Photo.JPG" followed by a TAB and more text is cut to "JPG" and compared as "jpg". Entries are
// compared as loaded, so one with capitals never matches.
int IsGraphicsExtension(const char* name) {
    if (name == nullptr) return 0;
    const std::string_view text(name);
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos) return 0;
    std::string extension(text.substr(dot + 1));
    if (const std::size_t tab = extension.find('\t'); tab != std::string::npos) extension.resize(tab);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    ExtensionList& list = List();
    std::lock_guard lock(list.mutex);
    for (const std::string& entry : list.entries) {
        if (entry == extension) return 1;
    }
    return 0;
}

std::vector<std::string> GraphicsExtensions() {
    ExtensionList& list = List();
    std::lock_guard lock(list.mutex);
    return list.entries;
}

}  // namespace FileSelCtrl
