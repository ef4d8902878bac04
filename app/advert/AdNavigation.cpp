/*
 * Decides what becomes of an address in the advert page. It must be a web address and must not
 * look like a download; only then does it matter whether the user activated the link.
 */
#include "app/advert/AdNavigation.h"

#include <QUrl>
#include <QUrlQuery>
#include <array>

#include "platform/ui/Shell.h"

namespace {

// Programs, installers, packages, scripts, disk images and archives.
constexpr std::array<const char*, 38> kDownloadExtensions = {
    "exe", "msi", "msp", "com", "scr", "bat", "cmd", "ps1", "vbs", "js",  "jar", "apk", "app",
    "dmg", "pkg", "mpkg", "iso", "img", "bin", "vhd", "vhdx", "vmdk", "deb", "rpm", "appimage", "run",
    "sh",  "zip", "7z",  "rar", "gz",  "tgz", "bz2", "xz",  "tar", "cab", "dll", "so"};

// Only the text after the last dot counts, trimmed and in lower case: "backup.tar.GZ" is tested as
// "gz" and matches, while a name without a dot never does.
bool HasDownloadExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0) return false;
    const QString extension = name.mid(dot + 1).trimmed().toLower();
    for (const char* known : kDownloadExtensions)
        if (extension == QLatin1String(known)) return true;
    return false;
}

}  // namespace

bool IsDownloadAddress(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
    // Decoding comes first, so "setup%2Eexe" is tested as "setup.exe".
    if (HasDownloadExtension(parsed.path(QUrl::FullyDecoded).section('/', -1))) return true;
    const QUrlQuery query(parsed);
    // A query value "files/setup.exe" is cut to "setup.exe" before the test.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        if (HasDownloadExtension(value.section('/', -1))) return true;
    return false;
}

AdNavigation DecideAdNavigation(std::string_view url, bool userActivated) {
    if (!platform::ui::IsWebUrl(url) || IsDownloadAddress(url)) return AdNavigation::Refuse;
    return userActivated ? AdNavigation::OpenInBrowser : AdNavigation::FollowInPage;
}
