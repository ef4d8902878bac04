#include "app/startup/ApplicationStartup.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>

#include "app/ResourceManager.h"
#include "app/about/VersionInfo.h"
#include "app/crash/CrashHandler.h"
#include "app/enum/EnumCollectPartition.h"
#include "app/settings/StartupLanguage.h"
#include "app/skin/SkinPrompts.h"
#include "app/startup/ResourceCheck.h"
#include "app/startup/SingleInstance.h"
#include "carving/RegisterFileSystems.h"
#include "platform/os/Log.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/Prompts.h"

namespace {

// The error icon of a plain message box.
constexpr int kIconError = 0x10;
// Longest program path the start-up line carries, in bytes.
constexpr std::size_t kPathLimit = 260;

QPointer<QWidget> g_mainWindow;

// Restores, shows, raises and activates the main window and flashes it once.
void BringMainWindowToFront() {
    QWidget* window = g_mainWindow ? g_mainWindow.data() : QApplication::activeModalWidget();
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::alert(window, 1000);
}

// The start-up usage event: the English name of the user's country, nothing else.
void CollectSystemInfo() {
    const QString country = QLocale::territoryToString(QLocale::system().territory()).left(260);
    platform::SendUsageTextW(kUsageCountry, reinterpret_cast<const char16_t*>(country.utf16()));
}

std::string ProgramPath() {
    std::error_code ec;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (path.size() > kPathLimit) path.resize(kPathLimit);  // a log text; a cut mid-character is harmless
    return path;
}

// Sends the exit events however the main dialog ends.
class ExitEvents {
public:
    explicit ExitEvents(std::string version) : version_(std::move(version)) {}
    ~ExitEvents() {
        platform::GetUsageReport();
        platform::SendUsageEvent(kUsageProgramExit);
        platform::SendUsageText(kUsageProductVersion, version_.c_str());
    }
    ExitEvents(const ExitEvents&) = delete;
    ExitEvents& operator=(const ExitEvents&) = delete;

private:
    std::string version_;
};

}  // namespace

void SetApplicationMainWindow(QWidget* window) { g_mainWindow = window; }

int RunApplication(int argc, char** argv, const MainDialogRunner& runMainDialog) {
    std::optional<QApplication> app;
    if (!QCoreApplication::instance()) app.emplace(argc, argv);
    SetCrashExceptionFilter();

    // Without a usable skin description no skinned window can be shown: a
    // plain box (the skinned prompts are not installed yet).
    if (!IsResourceDescriptionUsable()) {
        platform::ui::GetPrompts().MessageBox(nullptr, kReinstallText, kRuntimeErrorCaption, kIconError);
        return 0;
    }
    InstallSkinPrompts();

    const int languageIndex = ApplyStartupLanguage();
    if (CheckSingleInstance(BringMainWindowToFront) == 0) return 0;

    SetDefaultFontFace(languageIndex);
    QApplication::setFont(QFont(QString::fromUtf8(FontFaceName)));
    EnumCollectPartition::GetInstance();  // its enumeration thread starts now
    RegisterFileSystems();
    CollectSystemInfo();

    const std::string path = ProgramPath();
    std::string version;
    std::string legalNotice;
    ReadVersionInfo(path.c_str(), &version, &legalNotice);
    WriteLog("%s %s build on %s %s\r\n", path.c_str(), version.c_str(), __DATE__, __TIME__);

    ExitEvents exitEvents(version);
    const int result = runMainDialog ? runMainDialog() : 0;
    g_mainWindow = nullptr;
    // A disk that holds a read keeps this process until it answers: the
    // next start need not wait for that.
    LetGoWhileDiskHoldsRead();
    return result;
}
