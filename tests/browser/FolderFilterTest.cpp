// Folder filters: only the folders on the way to a filter folder and the
// files directly inside it are accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "browser/model/CFileSelFilterManager.h"
#include "tests/browser/RecordTree.h"

using namespace FileSelCtrl;
using browsertest::RecordTree;

namespace {

// Root > Users > Me > Desktop > Sub, Root > Windows, Root > a > b; a file in each folder.
struct Volume {
    RecordTree tree;
    std::map<std::string, CFileNode*> at;  // "/users/me/" -> folder, "/users/me/file" -> its file
    Volume() {
        // Keys keep the case of the names given to AddFolder, and a folder's key ends in a slash,
        // so adding a child's name or "file" to it gives the child's key.
        at["/"] = tree.Root();
        AddFolder("/", "Users");
        AddFolder("/Users/", "Me");
        AddFolder("/Users/Me/", "Desktop");
        AddFolder("/Users/Me/Desktop/", "Sub");
        AddFolder("/", "Windows");
        AddFolder("/", "a");
        AddFolder("/a/", "b");
        // The folders are copied out first because the loop adds to the map. Walking the map
        // itself would reach new keys such as "/file" and treat those files as folders.
        std::vector<std::pair<std::string, CFileNode*>> folders(at.begin(), at.end());
        for (const auto& [path, folder] : folders) at[path + "file"] = tree.File(folder, "file.txt");
    }
    void AddFolder(const std::string& parent, const std::string& name) {
        // The parent must already be in the map: at() throws for an unknown key, so the
        // constructor adds folders from the top down.
        at[parent + name + "/"] = tree.Folder(at.at(parent), name);
    }
};

}  // namespace

// The last two cases use the same two filters in opposite order. With "\a\b\" first, "/a/" is only
// on the way, so "/a/file" is refused. With "/a/" first, it is a filter folder itself and its file
// is accepted.
TEST(FolderFilter, AcceptsTheWayToTheFilterFolderAndTheFilesInsideIt) {
    struct Case {
        const char* what;
        std::vector<std::string> filters;
        std::vector<std::string> accepted;  // everything else is refused
    } cases[] = {
        {"no filter accepts everything", {}, {}},
        {"drive-letter path",
         {"C:\\Users\\Me\\Desktop"},
         {"/", "/Users/", "/Users/Me/", "/Users/Me/Desktop/", "/Users/Me/Desktop/file"}},
        {"trailing separator gives the same filter",
         {"C:\\Users\\Me\\Desktop\\"},
         {"/", "/Users/", "/Users/Me/", "/Users/Me/Desktop/", "/Users/Me/Desktop/file"}},
        {"case does not matter, POSIX form",
         {"/USERS/me/DESKTOP"},
         {"/", "/Users/", "/Users/Me/", "/Users/Me/Desktop/", "/Users/Me/Desktop/file"}},
        {"the first filter with the prefix decides the folder flag",
         {"\\a\\b\\", "\\a\\"},
         {"/", "/a/", "/a/b/", "/a/b/file"}},
        {"the other order makes both filter folders",
         {"/a/", "/a/b/"},
         {"/", "/a/", "/a/file", "/a/b/", "/a/b/file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new tree and manager, so no cached answer carries over.
        Volume v;
        CFileSelFilterManager filters;
        for (const std::string& f : c.filters) filters.AddFilter(f);
        // Ask twice: the second answer comes from the folder cache.
        for (int round = 0; round < 2; ++round) {
            for (const auto& [path, node] : v.at) {
                // An empty filter list needs its own test, since its empty accepted list would
                // otherwise mean that everything is refused.
                const bool expected =
                    c.filters.empty() || std::find(c.accepted.begin(), c.accepted.end(), path) != c.accepted.end();
                EXPECT_EQ(filters.Accept(node), expected) << path << " round " << round;
            }
        }
    }
}

TEST(FolderFilter, ARecordWithoutPartitionRootIsRefusedAndClearAcceptsAllAgain) {
    CFileNode* loose = CFileNode::Create().release();
    loose->SetProperties(platform::MakeRef<browsertest::PlainProperties>("loose", kAttrFolder, 0));
    // Takes over the record released above. Declared before the manager, it is destroyed after it.
    FileNodeTreePtr owner(loose);
    CFileSelFilterManager filters;
    filters.AddFilter("/x");
    // The record hangs under no parent, so there is no path to compare with the filter.
    EXPECT_FALSE(filters.Accept(loose));
    filters.Clear();
    EXPECT_TRUE(filters.Accept(loose));
}
