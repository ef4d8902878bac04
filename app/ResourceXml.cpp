/*
 * Parses Resource.xml at the first look-up and answers later ones from the same document, with one
 * mutex around loading, searching and dropping it.
 */
#include "app/ResourceXml.h"

#include <tinyxml.h>

#include <memory>
#include <mutex>
#include <strings.h>

#include "platform/os/Paths.h"

namespace {

std::mutex g_mutex;
std::unique_ptr<TiXmlDocument> g_document;  // set only once loaded successfully

}  // namespace

const TiXmlElement* GetResourceXmlNode(const char* elementName) {
    if (elementName == nullptr) return nullptr;
    std::lock_guard lock(g_mutex);
    if (!g_document) {
        auto doc = std::make_unique<TiXmlDocument>();
        const std::string path = platform::GetExeDirectory() + "Resource.xml";
        if (!doc->LoadFile(path.c_str(), TIXML_ENCODING_UTF8)) return nullptr;
        const TiXmlElement* root = doc->RootElement();
        if (root == nullptr || strcasecmp(root->Value(), "Resource") != 0) return nullptr;
        // Kept only after the root check, so a failed load leaves the pointer null.
        g_document = std::move(doc);
    }
    if (g_document->Error()) return nullptr;
    const TiXmlElement* root = g_document->RootElement();
    return root != nullptr ? root->FirstChildElement(elementName) : nullptr;
}

void ReloadResourceXml() {
    std::lock_guard lock(g_mutex);
    // This destroys the elements that GetResourceXmlNode returned; no caller may still hold one.
    g_document.reset();
}
