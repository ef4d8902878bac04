/*
 * Opens web addresses and folders through a replaceable Shell object. The free functions OpenUrl
 * and OpenFolder check their argument and only then call the shell from GetShell; calling a Shell
 * directly skips those checks.
 */
#include "platform/ui/Shell.h"

#include <QDesktopServices>
#include <QUrl>
#include <atomic>
#include <filesystem>

namespace platform::ui {
namespace {

class DesktopShell : public Shell {
public:
    bool OpenUrl(const std::string& url) override {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    }
    bool OpenFolder(const std::string& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
};

std::atomic<Shell*> g_shell{nullptr};

}  // namespace

bool IsWebUrl(std::string_view url) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
    // characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative()) return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return !parsed.host().isEmpty();
}

bool OpenUrl(std::string_view url) {
    if (!IsWebUrl(url)) return false;
    return GetShell().OpenUrl(std::string(url));
}

bool OpenFolder(std::string_view path) {
    // With an error code, is_directory returns false instead of throwing when the path cannot be
    // examined.
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_directory(std::filesystem::path(path), ec)) return false;
    return GetShell().OpenFolder(std::string(path));
}

Shell& GetShell() {
    static DesktopShell desktop;
    Shell* s = g_shell.load();
    return s != nullptr ? *s : desktop;
}

void SetShell(Shell* shell) { g_shell.store(shell); }

}  // namespace platform::ui
