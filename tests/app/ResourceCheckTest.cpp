// The start-up check of Resource.xml.
#include <gtest/gtest.h>

#include "app/ResourceXml.h"
#include "app/startup/ResourceCheck.h"
#include "platform/os/Paths.h"
#include "tests/app/AppCoreSupport.h"
#include "tests/support/TempDir.h"

// Runs the start-up check against small Resource.xml files, each in a temporary program folder,
// and then against the shipped one. The root's name may be in any case, but ShowAd must match
// exactly and be a direct child of the root.
TEST(ResourceCheck, StartUpNeedsARootNamedResourceWithAShowAdElement) {
    struct Case {
        const char* what;
        const char* text;  // null: no file
        bool usable;
    } cases[] = {
        {"root in other case", "<resource><ShowAd/></resource>", true},
        {"root in capitals", "<RESOURCE><MessageBox/><ShowAd show='0'/></RESOURCE>", true},
        {"no ShowAd", "<Resource><MessageBox/></Resource>", false},
        {"ShowAd in other case", "<Resource><showad/></Resource>", false},
        {"ShowAd below another element", "<Resource><Skin><ShowAd/></Skin></Resource>", false},
        {"other root", "<Skin><ShowAd/></Skin>", false},
        {"broken", "<Resource><ShowAd>", false},
        {"missing", nullptr, false},
    };
    for (const Case& c : cases) {
        qvtest::TempDir dir("resource");
        if (c.text) dir.Write("Resource.xml", c.text);
        platform::SetProgramDirForTests(dir.path());
        // Must follow the change of folder; otherwise the check could still judge the description
        // read for the case before.
        ReloadResourceXml();
        EXPECT_EQ(IsResourceDescriptionUsable(), c.usable) << c.what;
    }
    // Leaves the source tree as the program folder for later tests in this process.
    platform::SetProgramDirForTests(QV_SOURCE_DIR);
    ReloadResourceXml();
    EXPECT_TRUE(IsResourceDescriptionUsable()) << "the shipped Resource.xml";
}
