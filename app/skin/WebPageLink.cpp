#include "app/skin/WebPageLink.h"

#include "app/ResourceManager.h"
#include "app/skin/QMTMessageBox.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Shell.h"

bool OpenWebPageOrTell(QWidget* owner, const std::string& url) {
    if (platform::ui::OpenUrl(url)) return true;
    // An address that is no web page (a language file can say anything) is
    // refused without a word.
    if (!platform::ui::IsWebUrl(url)) return false;
    std::string text = LoadLangString("NoWebBrowser");
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, url);
    else
        text += "\n" + url;
    ShowMessageBox(owner, text.c_str(), nullptr, platform::ui::MB_ICONINFORMATION);
    return false;
}
