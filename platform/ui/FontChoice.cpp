#include "platform/ui/FontChoice.h"

#include <QGuiApplication>

namespace platform::ui {

std::string FaceCovering(const std::string& wanted, QFontDatabase::WritingSystem system) {
    if (QGuiApplication::instance() == nullptr) return wanted;
    const QString face = QString::fromStdString(wanted);
    if (QFontDatabase::writingSystems(face).contains(system)) return wanted;
    for (const QString& family : QFontDatabase::families(system)) {
        // Vertical-writing variants ("@Face") and bitmap-only faces draw badly in menus and labels.
        if (family.startsWith('@') || !QFontDatabase::isSmoothlyScalable(family)) continue;
        return family.toStdString();
    }
    return wanted;
}

}  // namespace platform::ui
