// Shell actions (open a web page, open a folder) behind one interface that
// tests replace. Only http and https addresses are ever opened: URLs come from
// language files, which users can edit.
#pragma once

#include <string>
#include <string_view>

namespace platform::ui {

class Shell {
public:
    virtual ~Shell() = default;
    // Called only with an address IsWebUrl accepted. True when it was handed on.
    virtual bool OpenUrl(const std::string& url) = 0;
    // Called only with an existing folder.
    virtual bool OpenFolder(const std::string& path) = 0;
};

// True for an absolute http:// or https:// address with a host and no blanks
// or control characters.
bool IsWebUrl(std::string_view url);

// Opens a web address through the current shell; false (and nothing opened)
// for anything IsWebUrl refuses or when the shell fails.
bool OpenUrl(std::string_view url);
// Shows a folder in the desktop's file manager; false when it is not a folder.
bool OpenFolder(std::string_view path);

// The shell in use: the one set for tests, else the desktop's.
Shell& GetShell();
// Replaces the shell (not owned); null restores the desktop's.
void SetShell(Shell* shell);

}  // namespace platform::ui
