// The process-wide source of the windows' texts, fonts and pictures: the
// current language file, a font cache keyed by height, weight and underline,
// and a picture cache over the pictures built into the program.
#pragma once

#include <QFont>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/os/Paths.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ColorRef.h"
#include "platform/ui/Picture.h"

// The program folder with a trailing '/' ("%sResource.xml" paths).
using platform::GetExeDirectory;

// Picture resource types (the "type" of LoadResourceImage): built-in pictures
// live at ":/res/bitmap/<id>" and ":/res/jpeg/<id>".
inline constexpr int kResourceBitmap = 2;
inline constexpr int kResourceJpeg = 257;

// Face of every font the program makes: "Meiryo UI" for language index 1
// (Japanese), "Arial" for all others. Set by SetLanguage and SetDefaultFontFace.
extern const char* FontFaceName;

// Sets FontFaceName from the language index without touching cached fonts. Returns 0.
int SetDefaultFontFace(int languageIndex);

class ResourceManager {
public:
    static ResourceManager* GetInstance();

    // -1 for a null file name. Otherwise sets the font face from the index,
    // re-creates every cached font with it, and makes the language file the
    // program folder followed by the file name. Returns the path's length in
    // UTF-16 characters, terminator included.
    int SetLanguage(int languageIndex, const char* fileName);
    // The language file in use; empty before the first SetLanguage.
    std::string LanguageFilePath() const;
    // The index given to the last SetLanguage (0, English, before any).
    int LanguageIndex() const;

    // The cached font of that height, weight and underline in the current face.
    QFont GetFont(int height, int weight, int underline);

    // A built-in picture, loaded once and cached under "type:id"; null when the
    // program has no such picture or it cannot be decoded.
    platform::ui::PicturePtr LoadResourceImage(int resourceId, int resourceType);
    // Puts a picture into the cache under its id, as if it were built in.
    void AddImage(int resourceId, int resourceType, QImage picture);
    // Draws the picture stretched into the rectangle; with a non-zero
    // transparent colour, pixels of exactly that colour stay undrawn.
    // 1 when drawn, -2 for a missing canvas or picture, -3 when it cannot be drawn.
    static int DrawImage(platform::ui::Canvas* dc, const platform::ui::PicturePtr& picture, int left, int top,
                         int right, int bottom, platform::ui::ColorRef transparent);
    // Drops every cached picture; pictures still held by items stay valid. Returns 0.
    int ClearImageCache();

private:
    ResourceManager();

    mutable std::mutex mutex_;
    std::string languagePath_;
    int languageIndex_ = 0;
    std::map<std::string, platform::ui::PicturePtr> pictures_;
    std::map<std::uint64_t, QFont> fonts_;
};

// The text of a key in section "string" of the language file, read anew at
// each call, with every "\n" pair turned into a line feed. Empty for a null
// key, a missing key or no language file. Safe on any thread.
std::string LoadLangString(const char* key);
