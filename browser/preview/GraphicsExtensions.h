// The process-wide list of picture extensions (the "Graphics" category of
// FileType.xml) and the test of a file name against it, used by thumbnails,
// the preview pane and the preview dispatch.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace FileSelCtrl {

// Appends the extensions of the file's "Graphics" element (never clears;
// a second load appends again). A missing file or element changes nothing.
void LoadGraphicsExtensions(const std::filesystem::path& fileTypeXml);
// FileType.xml in the browser's resource folder.
void LoadGraphicsExtensions();
// 1 when the lower-cased extension after the name's last '.' (cut at a TAB)
// equals an entry of the list, else 0.
int IsGraphicsExtension(const char* name);
std::vector<std::string> GraphicsExtensions();

}  // namespace FileSelCtrl
