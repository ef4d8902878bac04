/*
 * Keeps the preview's texts and look: built-in defaults that a skin's PreviewWnd element may
 * override. ReadPreviewSkin and ResetPreviewTexts change them and then push copies of some texts
 * to the lists and captions, which would otherwise keep the old wording. GetPreviewText asks the
 * language file first where a slot names a key for it. A mutex guards the text table, and the
 * fonts are built from the current look at each call.
 */
#include "browser/preview/PreviewTexts.h"

#include <tinyxml.h>

#include <QGuiApplication>
#include <QScreen>
#include <array>
#include <cmath>
#include <mutex>

#include "app/ResourceManager.h"
#include "browser/lists/ListLook.h"
#include "browser/model/SharedTexts.h"
#include "browser/views/BrowserSkin.h"
#include "platform/ui/Font.h"

namespace FileSelCtrl {
namespace {

struct TextSlot {
    const char* key;
    const char* fallback;
    std::size_t field;  // a text of this many bytes or more is ignored
    const char* languageKey = nullptr;  // the language file's text of this key wins over the skin's
};

// The rows must stand in the order of PreviewText, whose values index this table. A row too few
// would still compile and leave a null fallback, from which Reset cannot build a string.
constexpr std::array<TextSlot, static_cast<int>(PreviewText::Count)> kSlots = {{
    {"TipOfLoading", "Loading,Please wait...", 60},
    {"Filename", "Filename", 20},
    {"Size", "Size", 20},
    {"Dimension", "Dimension", 20, "PreviewDimension"},
    {"Creation", "Creation", 30},
    {"Type", "Type", 20},
    {"Unknown", "Unknown", 20},
    {"NotSupport", "Warning! Not support the image format!", 80, "PreviewNotSupport"},
    {"CanNotPreview", "Cannot preview this file.", 80},
    {"PreviewEncrypt", "Cannot preview encrypted file.", 80, "PreviewEncrypted"},
    {"FileTooLarge", "The file is too big to preview. (Max size: 100M)", 120, "PreviewTooLarge"},
    {"NotSupportOffice", "Failed to preview the file. The file is neither a valid Word nor Excel document.", 140},
    {"EmptyDir", "This folder is empty!", 60},
    {"FilePreview", "- File Preview", 40, "PreviewTitle"},
    {"TextPreview", "Text", 20},
    {"HexPreview", "Hex", 20},
    {"ImgPreview", "Image", 20},
    {"ButRecovery", "Recovery", 20},
    {"ButClose", "Close", 20},
    {"LostPartition", "Lost Partition", 50},
    {"State", "State", 20, "PreviewState"},
}};

struct TextTable {
    std::mutex mutex;
    std::array<std::string, kSlots.size()> texts;
    TextTable() { Reset(); }
    // Takes no lock itself: the constructor runs before the table can be shared, and
    // ResetPreviewTexts already holds the mutex.
    void Reset() {
        for (std::size_t i = 0; i < kSlots.size(); ++i) texts[i] = kSlots[i].fallback;
    }
};

TextTable& Table() {
    static TextTable table;
    return table;
}

constexpr std::size_t Index(PreviewText id) { return static_cast<std::size_t>(id); }

// Lists and captions keep copies of some texts.
void ShareTexts() {
    // GetPreviewText locks the table's mutex, so callers must have released it before they come
    // here; locking it twice on one thread is not allowed.
    ListLook& look = Look();
    look.unknownDate = GetPreviewText(PreviewText::Unknown);
    look.emptyFolder = GetPreviewText(PreviewText::EmptyDir);
    look.waitLoading = GetPreviewText(PreviewText::TipOfLoading);
    look.recoveryItem = GetPreviewText(PreviewText::ButRecovery);
    SetLostPartitionText(GetPreviewText(PreviewText::LostPartition));
}

}  // namespace

// The order is language file, then skin, then built-in text; an empty language text counts as
// none. The result is a copy, so it stays valid when the table changes later. An id outside the
// table gives an empty string.
std::string GetPreviewText(PreviewText id) {
    if (Index(id) < kSlots.size() && kSlots[Index(id)].languageKey != nullptr) {
        std::string text = LoadLangString(kSlots[Index(id)].languageKey);
        if (!text.empty()) return text;
    }
    TextTable& t = Table();
    std::lock_guard lock(t.mutex);
    return Index(id) < t.texts.size() ? t.texts[Index(id)] : std::string();
}

PreviewLook& GetPreviewLook() {
    static PreviewLook look;
    return look;
}

// A point is 1/72 inch: 10 points at 96 dpi are 13.33 pixels, which gives -13. Without a screen 96
// dpi is assumed. The negative sign follows the font convention where it means character height,
// not cell height.
int FontHeightForPoints(int points) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return -static_cast<int>(std::lround(points * dpi / 72.0));
}

QFont PreviewTextFont() {
    const PreviewLook& look = GetPreviewLook();
    return platform::ui::MakeFont(look.font, FontHeightForPoints(look.fontPoints), look.charWeight, false);
}

QFont PreviewBoldFont() { return platform::ui::MakeFont("Arial", FontHeightForPoints(10), 900, false); }

void ReadPreviewSkin(const TiXmlElement* root) {
    const TiXmlElement* element = root ? root->FirstChildElement("PreviewWnd") : nullptr;
    if (element != nullptr) {
        PreviewLook& look = GetPreviewLook();
        ReadSkinText(element, "Font", look.font, kMaxFontName);
        ReadSkinInt(element, "FontNumber", look.fontPoints);
        ReadSkinInt(element, "CharSet", look.charSet);
        ReadSkinInt(element, "CharWeight", look.charWeight);
        ReadSkinColor(element, "crCharNormal", look.charNormal);
        ReadSkinColor(element, "crIconBorder", look.iconBorder);
        if (const TiXmlElement* texts = element->FirstChildElement("TextResource")) {
            TextTable& t = Table();
            std::lock_guard lock(t.mutex);
            for (std::size_t i = 0; i < kSlots.size(); ++i) {
                const TiXmlElement* child = texts->FirstChildElement(kSlots[i].key);
                const char* text = child ? child->GetText() : nullptr;
                // A missing element keeps the text held so far, while an element without text sets
                // an empty one. The length is counted in bytes: for Filename, with a field of 20,
                // 19 bytes are taken and 20 are ignored.
                if (child != nullptr && std::string_view(text ? text : "").size() < kSlots[i].field)
                    t.texts[i] = text ? text : "";
            }
        }
    }
    // Runs even without a root or a PreviewWnd element, so the copies are filled from the defaults
    // then.
    ShareTexts();
}

void ResetPreviewTexts() {
    {
        TextTable& t = Table();
        std::lock_guard lock(t.mutex);
        t.Reset();
    }
    // The look goes back to its defaults together with the texts, so nothing of an earlier skin
    // remains for elements the next one leaves out.
    GetPreviewLook() = PreviewLook{};
    ShareTexts();
}

}  // namespace FileSelCtrl
