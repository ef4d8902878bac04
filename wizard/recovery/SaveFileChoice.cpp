/*
 * Builds the name, extension and filter of a save prompt and completes the path that comes back
 * from it.
 */
#include "wizard/recovery/SaveFileChoice.h"

#include <QMimeDatabase>

namespace recovery {

std::string DesktopTypeName(const std::string& name) {
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
    // The database's default type stands for "not recognised", so it counts as unknown.
    if (!type.isValid() || type.isDefault()) return {};
    return type.comment().toStdString();
}

SaveFileChoice MakeSaveFileChoice(const std::string& name, const TypeNameLookup& typeName) {
    SaveFileChoice c;
    c.name = name;
    const std::size_t dot = name.rfind('.');
    // "photo.tar.gz" gives "gz" here and ".gz" below.
    c.extension = dot == std::string::npos ? name : name.substr(dot + 1);
    c.dottedExtension = dot == std::string::npos ? name : name.substr(dot);
    const std::string type = typeName ? typeName(name) : std::string();
    c.filter = type + " (*" + c.dottedExtension + ");;All Files (*.*)";
    return c;
}

std::string CompleteSavePath(const std::string& chosen, const std::string& extension) {
    const std::size_t slash = chosen.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The search starts after the first character, so ".notes" still gains an extension, and a dot
    // in a folder name does not count: "/a.b/photo" with "jpg" becomes "/a.b/photo.jpg".
    if (chosen.size() > start + 1 && chosen.find('.', start + 1) != std::string::npos) return chosen;
    return chosen + "." + extension;
}

}  // namespace recovery
