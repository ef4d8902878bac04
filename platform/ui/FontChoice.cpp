#include "platform/ui/FontChoice.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

namespace platform::ui {

bool HasMonospacedLatin(const std::string& family) {
    QFont font(QString::fromStdString(family));
    font.setPixelSize(20);
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W'));
}

std::string FaceCovering(const std::string& wanted, QFontDatabase::WritingSystem system) {
    if (QGuiApplication::instance() == nullptr) return wanted;
    const QString face = QString::fromStdString(wanted);
    if (QFontDatabase::writingSystems(face).contains(system)) return wanted;
    std::string monospaced;
    for (const QString& family : QFontDatabase::families(system)) {
        // Vertical-writing variants ("@Face") and bitmap-only faces draw badly in menus and labels.
        if (family.startsWith('@') || !QFontDatabase::isSmoothlyScalable(family)) continue;
        // Latin words (names, sizes, "Quarvelton") read badly in a face that
        // gives every letter one width: such a face only when no other covers.
        if (!HasMonospacedLatin(family.toStdString())) return family.toStdString();
        if (monospaced.empty()) monospaced = family.toStdString();
    }
    return monospaced.empty() ? wanted : monospaced;
}

}  // namespace platform::ui
