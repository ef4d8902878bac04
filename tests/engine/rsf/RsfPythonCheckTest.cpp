// A reader written apart from the program (tools/rsf_check.py, Python's own
// zlib) finds the header, the sections and their contents in a file the
// program wrote, and refuses one whose header was changed.
#include <gtest/gtest.h>

#include "engine/CFileNode.h"
#include "engine/CMemoryRSData.h"
#include "engine/rsf/CRSDataEx.h"
#include "engine/rsf/FileNodeTreeSection.h"
#include "tests/engine/rsf/RsfTestFiles.h"
#include "tests/engine/rsf/TestPropertyKinds.h"
#include "tests/support/Tool.h"

#include <string>

namespace {

using namespace rsf_test;

// Debian's interpreter when it is there (a version manager's shim on PATH
// can take seconds to start), else whichever python3 is on PATH.
std::string Python() {
    if (fs::exists("/usr/bin/python3")) return "/usr/bin/python3";
    return qvtest::FindTool("python3");
}

// A small tree of three levels with the test kinds.
CFileNode* MakeRoot() {
    // release() hands the node over as a raw pointer, and each child is released the same way
    // before AddChild. Whoever calls MakeRoot must therefore end with DeleteFileNodeTree, as the
    // test does once both saves are done.
    auto* root = CFileSystemNode::Create().release();
    root->SetFileSystemType(FsType::kNtfs);
    root->SetVolumeLabel("Cross");
    auto rp = platform::MakeRef<TestProperties>(kPropertyKindNtfs);
    rp->SetName("NTFS");
    rp->Set(0x10, 0, 1);
    root->SetProperties(std::move(rp));
    CFileNode* parent = root;
    // Four children per level, three levels below the root, make 12 nodes. Index 0 of a level gets
    // attributes 0x10 and carries the next level, the other three get 0x20. Node 3 of level 2, for
    // example, has size 2003 and time 80.
    for (int level = 0; level < 3; ++level) {
        for (int i = 0; i < 4; ++i) {
            auto* n = CFileNode::Create().release();
            auto p = platform::MakeRef<TestProperties>(kPropertyKindNtfs);
            p->SetName(("level" + std::to_string(level) + "-" + std::to_string(i)).c_str());
            p->Set(i == 0 ? 0x10 : 0x20, 1000 * level + i, 77 + i);
            n->SetProperties(std::move(p));
            parent->AddChild(n);
        }
        // Walking to the last sibling reaches index 0 only while AddChild puts each new child in
        // front. If that order changed, the next level would hang below a node with attributes
        // 0x20.
        CFileNode* next = parent->GetFirstChild();
        while (next->GetNextSibling()) next = next->GetNextSibling();  // the first added, a folder
        parent = next;
    }
    return root;
}

TEST(RsfPythonCrossCheck, ScriptFindsSectionsAndContentsOfAFileWeWrote) {
    const std::string python = Python();
    if (python.empty()) GTEST_SKIP() << "python3 is not available";
    const fs::path script = fs::path(QV_SOURCE_DIR) / "tools" / "rsf_check.py";
    ASSERT_TRUE(fs::exists(script));

    TestKindsRegistered kinds;
    qvtest::TempDir dir;
    const fs::path file = dir / "cross.rsf";
    std::vector<CFileNode*> roots = {MakeRoot()};
    Bytes folders = {'/', 'h', 'o', 'm', 'e', 0};
    Bytes bulk = Noise(20000, 3);
    // Pure noise would not shrink under zlib, so one byte in four is zeroed to make it
    // compressible. The 20000 bytes split into four blocks of 4096 and a last one of 3616, the
    // five compressed blocks looked for in the summary.
    for (std::size_t i = 0; i < bulk.size(); i += 4) bulk[i] = 0;
    {
        CRSDataEx w(CRSData::kWrite);
        ASSERT_EQ(w.Open(file.c_str(), 1), 1);
        RsfFileHeader h;
        h.version = 1;
        ASSERT_EQ(w.WriteHeader(h), 1);
        ASSERT_EQ(w.SetName("cross check"), 1);
        // The order in which sections are written matters: the dump names checked below start with
        // the position, 0 for the folders, 1 for the trees and 2 for the bulk data.
        w.BeginSection(kRsfFolderPathSection);
        w.Write(folders.data(), static_cast<std::uint32_t>(folders.size()));
        w.EndSection();
        ASSERT_TRUE(SaveFileNodeTrees(roots, w, nullptr));
        w.BeginSection(kRsfPartitionSection);
        w.Write(bulk.data(), static_cast<std::uint32_t>(bulk.size()));
        w.EndSection();
        ASSERT_EQ(w.Close(), 1);
    }
    CMemoryRSData treeStream;
    // Saving the same trees to memory gives the bytes that the dumped tree section must equal. It
    // has to happen before the trees are deleted on the next line.
    ASSERT_TRUE(SaveFileNodeTrees(roots, treeStream, nullptr));
    for (CFileNode* r : roots) DeleteFileNodeTree(r);

    const fs::path dump = dir / "dump";
    const fs::path json = dir / "summary.json";
    const qvtest::ToolRun check = qvtest::RunTool({python, script.string(), file.string(), "--dump", dump.string()});
    ASSERT_TRUE(check.Ok()) << check.Describe();
    ASSERT_TRUE(qvtest::WriteFileText(json, check.out));

    std::string summary;
    {
        Bytes b = ReadAll(json);
        summary.assign(b.begin(), b.end());
    }
    EXPECT_NE(summary.find("\"version\": 1"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"name\": \"cross check\""), std::string::npos);
    EXPECT_NE(summary.find("\"compressed_blocks\": 5"), std::string::npos) << "the bulk section's five blocks compress";

    struct Expect {
        const char* file;
        Bytes content;
    };
    const Expect expected[] = {
        {"0-6EAE44F1-5CA7-49F8-BD8D-7126D446AACA.bin", folders},
        {"1-D208F26C-078C-4E34-9D71-D91F535F7B57.bin", treeStream.Bytes()},
        {"2-94F5F416-4317-4567-AE44-15B3214ED998.bin", bulk},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(fs::exists(dump / e.file)) << e.file;
        EXPECT_EQ(ReadAll(dump / e.file), e.content) << e.file;
    }

    // The script does not take a header whose bytes changed.
    Bytes bytes = ReadAll(file);
    // Byte 40 lies inside the 132-byte header, and XOR with a nonzero value is sure to change it.
    // The sections stay as they were, so the refusal can only come from the header.
    bytes[40] ^= 0x20;
    WriteAll(file, bytes);
    EXPECT_EQ(qvtest::RunTool({python, script.string(), file.string()}).exitCode, 1);
}

}  // namespace
