/*
 * Serves language texts, fonts and pictures from one shared object whose mutex guards the language
 * settings and both caches. SetLanguage switches the face, the default locale and the language
 * file together and refills the font cache. Fonts and pictures are made on first request and then
 * handed out from their maps. LoadLangString only fetches the path under the lock and reads the
 * file after releasing it.
 */
#include "app/ResourceManager.h"

#include <QImageReader>
#include <QLocale>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/os/Paths.h"
#include "platform/os/Profile.h"
#include "platform/os/Text.h"
#include "platform/ui/Font.h"
#include "platform/ui/FontChoice.h"

// The built-in pictures live in this library; a static library needs their
// registration pulled in by hand. (Outside any namespace, as Qt requires.)
static void InitBuiltInPictures() { Q_INIT_RESOURCE(resources); }

const char* FontFaceName = "Arial";

namespace {

// Japanese asks for "Meiryo UI"; where that is not installed, a face that holds
// Japanese characters stands in, so that no text is drawn as empty boxes.
// Other languages use "Arial", which the system's font matching replaces well.
// The names are kept for the life of the process: `FontFaceName` points into them.
const char* FaceForLanguage(int languageIndex) {
    if (languageIndex != 1) return "Arial";
    static std::mutex mutex;
    static std::set<std::string> faces;
    const std::string face = platform::ui::FaceCovering("Meiryo UI", QFontDatabase::Japanese);
    std::lock_guard lock(mutex);
    // A std::set never moves its elements and nothing is erased here, so the pointer outlives
    // later insertions. Asking for the same face again returns the same pointer.
    return faces.insert(face).first->c_str();
}

// The locale of a language index: dates and the system's file-type names
// (the lists' "Type" column, "folder") follow it.
QLocale LocaleForLanguage(int languageIndex) {
    // Index 0 and anything else outside 1 to 5 gets US English.
    switch (languageIndex) {
        case 1: return QLocale(QLocale::Japanese, QLocale::Japan);
        case 2: return QLocale(QLocale::German, QLocale::Germany);
        case 3: return QLocale(QLocale::French, QLocale::France);
        case 4: return QLocale(QLocale::Spanish, QLocale::Spain);
        case 5: return QLocale(QLocale::Portuguese, QLocale::Brazil);
        default: return QLocale(QLocale::English, QLocale::UnitedStates);
    }
}

// Bit 63 underline, bits 32..62 height, bits 0..31 the weight.
std::uint64_t FontKey(int height, int weight, int underline) {
    // Height 16, weight 600 and no underline give 0x1000000258: 16 shifted up by 32 bits, plus
    // 600. The mask on the height keeps bit 63 free for the underline.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(weight)) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(height)) & 0x7FFFFFFFu) << 32 |
           (underline != 0 ? std::uint64_t{1} << 63 : 0);
}

// Undoes FontKey. Only the low 12 bits of weight and height are read back, so values from 0 to
// 4095 return unchanged. The face is not part of the key; it is whatever FontFaceName holds at the
// time of the call.
QFont FontFromKey(std::uint64_t key) {
    const int weight = static_cast<int>(key & 0xFFF);
    const int height = static_cast<int>((key >> 32) & 0xFFF);
    return platform::ui::MakeFont(FontFaceName, height, weight, (key >> 63) != 0);
}

const char* TypeFolder(int type) {
    switch (type) {
        case kResourceBitmap: return "bitmap";
        case kResourceJpeg: return "jpeg";
        default: return nullptr;
    }
}

}  // namespace

int SetDefaultFontFace(int languageIndex) {
    FontFaceName = FaceForLanguage(languageIndex);
    return 0;
}

ResourceManager* ResourceManager::GetInstance() {
    // Built on the first call; C++ lets one thread construct it while others wait. The constructor
    // registers the built-in pictures, so that is done before any of them can be asked for.
    static ResourceManager instance;
    return &instance;
}

ResourceManager::ResourceManager() { InitBuiltInPictures(); }

int ResourceManager::SetLanguage(int languageIndex, const char* fileName) {
    if (fileName == nullptr) return -1;
    std::lock_guard lock(mutex_);
    FontFaceName = FaceForLanguage(languageIndex);
    // FormatSizeNumber takes its decimal separator from this default locale as well.
    QLocale::setDefault(LocaleForLanguage(languageIndex));
    languageIndex_ = languageIndex;
    // FontFromKey reads FontFaceName, so the face must be set before this loop. Fonts that GetFont
    // handed out earlier are copies and keep the old face until they are fetched again.
    for (auto& [key, font] : fonts_) font = FontFromKey(key);
    const std::string path = platform::CutUtf8(platform::GetExeDirectory() + fileName, 259);
    languagePath_ = path;
    return static_cast<int>(platform::Utf8ToUtf16(path).size()) + 1;
}

std::string ResourceManager::LanguageFilePath() const {
    std::lock_guard lock(mutex_);
    return languagePath_;
}

int ResourceManager::LanguageIndex() const {
    std::lock_guard lock(mutex_);
    return languageIndex_;
}

QFont ResourceManager::GetFont(int height, int weight, int underline) {
    const std::uint64_t key = FontKey(height, weight, underline);
    std::lock_guard lock(mutex_);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) it = fonts_.emplace(key, FontFromKey(key)).first;
    return it->second;
}

platform::ui::PicturePtr ResourceManager::LoadResourceImage(int resourceId, int resourceType) {
    const std::string key = std::to_string(resourceType) + ":" + std::to_string(resourceId);
    {
        std::lock_guard lock(mutex_);
        // The cache is asked before type and id are checked, so a picture put in by AddImage is
        // found even under a type without a folder.
        if (auto it = pictures_.find(key); it != pictures_.end()) return it->second;
    }
    const char* folder = TypeFolder(resourceType);
    if (folder == nullptr || resourceId <= 0) return nullptr;
    // Decoding runs without the lock, so a slow picture does not hold up other threads that want a
    // font or a text path. Failures are not cached; the next call tries again.
    QImageReader reader(QStringLiteral(":/res/%1/%2").arg(QLatin1String(folder)).arg(resourceId));
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    auto picture = std::make_shared<const QImage>(std::move(image));
    std::lock_guard lock(mutex_);
    // Two threads may have decoded the same picture meanwhile. emplace keeps the entry that came
    // first, and both callers get that one.
    return pictures_.emplace(key, std::move(picture)).first->second;
}

void ResourceManager::AddImage(int resourceId, int resourceType, QImage picture) {
    const std::string key = std::to_string(resourceType) + ":" + std::to_string(resourceId);
    std::lock_guard lock(mutex_);
    // Replaces an entry that is already there; whoever holds the old picture keeps it alive
    // through the shared pointer.
    pictures_[key] = std::make_shared<const QImage>(std::move(picture));
}

int ResourceManager::DrawImage(platform::ui::Canvas* dc, const platform::ui::PicturePtr& picture, int left,
                               int top, int right, int bottom, platform::ui::ColorRef transparent) {
    if (dc == nullptr || picture == nullptr) return -2;
    if (picture->isNull()) return -3;
    const platform::ui::Rect dst{left, top, right, bottom};
    // Zero stands for "no transparent colour", so a colour whose value is 0 cannot be keyed out.
    if (transparent != 0)
        dc->DrawPictureKeyed(*picture, dst, transparent);
    else
        dc->DrawPicture(*picture, dst);
    return 1;
}

int ResourceManager::ClearImageCache() {
    std::lock_guard lock(mutex_);
    pictures_.clear();
    return 0;
}

std::string LoadLangString(const char* key) {
    if (key == nullptr) return {};
    const std::string path = ResourceManager::GetInstance()->LanguageFilePath();
    if (path.empty()) return {};
    std::string value = platform::CutUtf8(
        platform::ProfileGetString(path, "string", platform::CutUtf8(key, 1023), ""), 1023);
    std::string out;
    out.reserve(value.size());
    // A backslash followed by 'n' shrinks from two characters to one. A backslash before any other
    // character, or at the very end, is copied as it is, and a doubled backslash is not an escape.
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}
