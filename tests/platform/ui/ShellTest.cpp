// Only http and https addresses leave the program.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Shell.h"

using namespace platform::ui;

namespace {
// Takes the place of the desktop: it records each address handed to it and reports success, so a
// false from OpenUrl in the test comes from the check made before the shell is reached.
class StubShell : public Shell {
public:
    std::vector<std::string> urls;
    bool OpenUrl(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    bool OpenFolder(const std::string&) override { return true; }
};
}  // namespace

TEST(Shell, OpensWebAddressesAndRefusesEverythingElse) {
    struct Case {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://www.quarvelton.example/help", true},
        {"http://quarvelton.example", true},
        {"HTTPS://QUARVELTON.EXAMPLE/Help?x=1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://quarvelton.example/", false},
        {"www.quarvelton.example", false},
        {"http://", false},
        {"", false},
        {" https://quarvelton.example", false},
        {"https://quarvelton.example/a b", false},
        {"https://quarvelton.example/\n", false},
        {"/usr/bin/xterm", false},
    };
    StubShell stub;
    SetShell(&stub);
    for (const Case& c : cases) {
        stub.urls.clear();
        EXPECT_EQ(OpenUrl(c.url), c.opened) << c.url;
        // The count shows that a refused address never got to the shell, which the return value
        // alone would not.
        EXPECT_EQ(stub.urls.size(), c.opened ? 1u : 0u) << c.url;
    }
    // The stub lives on this stack frame, so it must be unregistered before the test returns.
    SetShell(nullptr);
}
