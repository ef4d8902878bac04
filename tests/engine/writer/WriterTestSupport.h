// Fakes for the writer tests: a found file with every fact settable, a
// recording callback, a fixed cluster locator, stamped devices and a
// temporary target folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/PropertyKinds.h"
#include "engine/content/IFileContentReader.h"
#include "storage/volumes/FileSystemTable.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/FileClusterLocator.h"
#include "engine/writer/IFileRecoverCallback.h"
#include "tests/storage/StampedImage.h"
#include "tests/support/TempDir.h"

namespace writer_test {

// The kind of the fake files: one the descriptor table knows (so a test can
// give its descriptor a content reader) and whose maker no engine test fills.
inline constexpr int kFakeKind = kPropertyKindNtfs;

// Gives the fake kind's descriptor a content reader for the life of the object.
class ScopedContentReader {
public:
    explicit ScopedContentReader(std::shared_ptr<const IFileContentReader> reader)
        : slot_(FileSystemTable::FindByPropertyKind(kFakeKind)->types.front().code, &FileSystemMakers::contentReader,
                std::move(reader)) {}

private:
    ScopedFileSystemMaker<std::shared_ptr<const IFileContentReader>> slot_;
};

// A content reader whose records hold `content` as their data (kept by reference).
class ResidentReader : public IFileContentReader {
public:
    explicit ResidentReader(const std::string& content) : content_(content) {}
    bool ReadResidentData(const CFileNode*, IStorageDevice*, std::uint64_t& length,
                          std::span<std::uint8_t> buffer) const override {
        std::copy(content_.begin(), content_.end(), buffer.begin());
        length = content_.size();
        return true;
    }

private:
    const std::string& content_;
};

inline std::unique_ptr<ScopedContentReader> MakeResidentReader(const std::string& content) {
    return std::make_unique<ScopedContentReader>(std::make_shared<ResidentReader>(content));
}

class FakeFile : public IFileProperties {
public:
    static platform::RefPtr<FakeFile> Make(std::string n, std::int64_t s = 0, std::uint16_t a = 0) {
        auto f = platform::MakeRef<FakeFile>();
        f->name = std::move(n);
        f->size = s;
        f->attributes = a;
        return f;
    }
    int GetNameLength() const override { return static_cast<int>(name.size()); }
    void SetName(const char* n) override { name = n ? n : ""; }
    const char* GetName() const override { return name.c_str(); }
    std::int64_t GetFileSize() const override {
        if (throwOnSize) throw std::runtime_error("size");
        return size;
    }
    std::int64_t GetValidDataLength() const override { return valid < 0 ? GetFileSize() : valid; }
    std::uint16_t GetAttributes() const override { return attributes; }
    std::string GetExtraName() const override { return {}; }
    std::uint64_t GetTime1() const override { return times[0]; }
    std::uint64_t GetTime2() const override { return times[1]; }
    std::uint64_t GetTime3() const override { return times[2]; }
    std::uint16_t GetState() const override { return state; }
    void SetState(std::uint16_t) override {}
    std::unique_ptr<IDataRunList> CreateDataRunList() const override {
        if (resident) {
            auto list = std::make_unique<CResidentNTFSDataRunList>();
            list->SetRun(7, 1, 0x98);
            return list;
        }
        if (!hasRuns) return nullptr;
        auto list = std::make_unique<CNoneResidentNTFSDataRunList>();
        for (const DataRun& r : runs) list->AddRunFromValues(r.start, r.length);
        return list;
    }
    int GetValidFieldMask() const override { return mask; }
    std::uint8_t GetMark() const override { return 0; }
    int SetMark(std::uint8_t) override { return 1; }
    int Save(IRSData&) const override { return 0; }
    int GetFileSystemKind() const override { return kFakeKind; }
    int Load(IRSData&) override { return 0; }

    std::string name;
    std::int64_t size = 0;
    std::int64_t valid = -1;  // -1: the whole file
    std::uint16_t attributes = 0;
    std::uint16_t state = 0;
    std::uint64_t times[3] = {};
    int mask = 0x7F;
    bool hasRuns = true;
    bool resident = false;
    bool throwOnSize = false;
    std::vector<DataRun> runs;
};

// Builds a tree; the root owns everything through the returned pointer.
class TreeMaker {
public:
    explicit TreeMaker(const char* rootName, std::int64_t clusterBase = 0, std::int32_t spc = 1) {
        auto* root = CFileSystemNode::Create().release();
        root->SetPartitionInfo(clusterBase, spc);
        root->SetFileSystemType(FsType::kNtfs);
        root->SetProperties(FakeFile::Make(rootName, 0, kAttrFolder));
        root_.reset(root);
    }
    CFileNode* root() const { return root_.get(); }
    // Adds as the last child so the walk meets children in the order added.
    FakeFile* Add(CFileNode* parent, platform::RefPtr<FakeFile> owned, std::uint8_t check = kChecked,
                  CFileNode** out = nullptr) {
        FakeFile* file = owned.get();
        auto* node = CFileNode::Create().release();
        node->SetProperties(std::move(owned));
        node->SetCheckState(check);
        std::vector<CFileNode*> kids;
        for (CFileNode* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) kids.push_back(c);
        for (CFileNode* c : kids) parent->RemoveChild(c);
        parent->AddChild(node);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) parent->AddChild(*it);
        if (out) *out = node;
        return file;
    }
    CFileNode* Folder(CFileNode* parent, const std::string& name, std::uint8_t check = kChecked) {
        CFileNode* node = nullptr;
        Add(parent, FakeFile::Make(name, 0, kAttrFolder), check, &node);
        return node;
    }

private:
    FileNodeTreePtr root_;
};

struct RecordingCallback : IFileRecoverCallback {
    int OnBegin(std::int32_t, std::int64_t) override { return Answer(); }
    int OnFilesDone(int n) override { filesDone += n; return Answer(); }
    int OnBytesDone(std::int64_t n) override {
        bytesDone += n;
        if (cancelAfterBytes >= 0 && bytesDone >= cancelAfterBytes) cancelled = true;
        return Answer();
    }
    int OnFileClosed(int padding) override { paddings.push_back(padding); return Answer(); }
    int SetCurrentFile(const char* name) override { current.push_back(name ? name : "(null)"); return Answer(); }
    int CheckCancel() override { ++checks; return Answer(); }
    bool CancelRequested() const override { return cancelled; }
    int OnEncryptedFileKept(const char* raw) override { kept.push_back(raw); return Answer(); }
    void OnFileSectorsNotRead(const char* path, std::int64_t sectors) override {
        notRead = {path ? path : "", sectors};
    }
    int OnFileDamaged(const char* path, std::int64_t sectors, std::int64_t missing, bool incomplete) override {
        const std::string named = path ? path : "";
        damaged.push_back({named, sectors, missing, incomplete, notRead.first == named ? notRead.second : 0});
        notRead = {};
        return Answer();
    }
    void OnFileNotWritten(const char* path) override { notWritten.push_back(path ? path : "(null)"); }
    int Answer() const { return cancelled ? -1 : 0; }
    struct Damaged {
        std::string path;
        std::int64_t unreadableSectors, missingBytes;
        bool incomplete;
        std::int64_t notReadSectors;  // not read: the disk stopped answering
    };
    std::vector<Damaged> damaged;
    std::pair<std::string, std::int64_t> notRead;  // told for the next damaged file

    std::int64_t filesDone = 0, bytesDone = 0, cancelAfterBytes = -1;
    int checks = 0;
    // Set by a test from the disk's reading thread too (a failed read's hook).
    std::atomic<bool> cancelled = false;
    std::vector<int> paddings;
    std::vector<std::string> current, kept, notWritten;
};

struct FixedLocator : writer::IFileClusterLocator {
    FixedLocator(std::int64_t b, std::int32_t s) : base(b), spc(s) {}
    bool Locate(CFileNode*, writer::ClusterGeometry& out) override {
        out = {base, spc};
        return true;
    }
    std::int64_t base;
    std::int32_t spc;
};

inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline bool FullTargetAvailable() {
    const int probe = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (probe < 0) return false;
    ::close(probe);
    return true;
}

// A file of these attributes and runs fails on a full target (the callback
// hears of no finished file) and is written to one with room.
inline void ExpectFullTargetFailsTheFile(IStorageDevice& device, std::uint16_t attributes, std::vector<DataRun> runs,
                                         const char* what) {
    TreeMaker t("NTFS", 0, 1);
    CFileNode* node = nullptr;
    FakeFile* f = t.Add(t.root(), FakeFile::Make("f", 4096, attributes), kChecked, &node);
    f->runs = std::move(runs);
    RecordingCallback cb;
    CRecoveredFileWriter w(&cb, &device);
    writer::OutputFile full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    EXPECT_EQ(w.RecoverFileInto(node, full, "/dev/full"), kRecoverFailed) << what;
    EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "only an empty regular file of ours is removed";
    EXPECT_EQ(cb.filesDone, 0) << what;
    qvtest::TempDir dir;
    EXPECT_EQ(w.RecoverFile(node, (dir.path() / "f").string()), kRecoverDone) << what;
}

struct Recovered {
    int result;
    std::vector<std::uint8_t> bytes;
    bool exists;  // the output file is still there
};

// Recovers one file node below a root at sector `base` into a fresh file
// (the clusters located by `locator`, else by the root).
inline Recovered RecoverOne(IStorageDevice& device, platform::RefPtr<FakeFile> file, std::int32_t spc, RecordingCallback* cb = nullptr,
                            std::int64_t base = 64, writer::IFileClusterLocator* locator = nullptr) {
    TreeMaker t("NTFS", base, spc);
    CFileNode* node = nullptr;
    t.Add(t.root(), std::move(file), kChecked, &node);
    qvtest::TempDir dir;
    const std::string path = (dir.path() / "out").string();
    CRecoveredFileWriter w(cb, &device, locator);
    const int result = w.RecoverFile(node, path);
    return {result, ReadAll(path), std::filesystem::exists(path)};
}

// Bytes of 512-byte units [first, first + count) of a stamped image.
inline std::vector<std::uint8_t> Units(std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint8_t> v(count * 512);
    for (std::uint64_t i = 0; i < count; ++i) storage_test::StampUnit(v.data() + i * 512, first + i);
    return v;
}

// Every regular file below `dir`, as paths relative to it.
inline std::vector<std::string> FilesBelow(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace writer_test
