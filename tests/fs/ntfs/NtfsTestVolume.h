// Whole NTFS volumes for the tests: images made with the ntfs-3g tools in a
// temporary folder, or the real fixture volumes (gzip read in-process), held
// in an in-memory device with the parsers' view of their $MFT.
#pragma once

#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsMftRuns.h"
#include "fs/ntfs/NtfsRecord.h"
#include "storage/CMemoryStorageDevice.h"

#include "engine/IDataRunList.h"
#include "tests/fs/ntfs/NtfsTestRecords.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace ntfstest {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "qv-ntfs-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The tool's path from PATH or the system folders; empty when absent.
inline std::string FindTool(const std::string& name) {
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((fs::path(dir) / name).c_str(), X_OK) == 0) return (fs::path(dir) / name).string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// Runs a program with its arguments (no shell), output discarded; its exit code.
inline int RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline ByteVec ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteVec(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline ByteVec Gunzip(const fs::path& path) {
    ByteVec out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return out;
    std::vector<std::uint8_t> chunk(1 << 16);
    int n = 0;
    while ((n = gzread(f, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    gzclose(f);
    return out;
}

inline fs::path SharedFixtures() { return fs::path(QV_SOURCE_DIR) / ".." / "shared" / "fixtures"; }

// A volume mkntfs makes for 4096-byte sectors, so its MFT records are 4 KiB,
// holding big.bin: 2500 bytes of resident data and after them the named
// stream "extra", so that the record's attributes run well past its first
// KiB. No image when the ntfs-3g tools are missing or fail.
struct LargeRecordVolume {
    ByteVec image, content, stream;
    std::string skipReason;
};

inline LargeRecordVolume MakeLargeRecordVolume() {
    LargeRecordVolume v;
    const std::string mkntfs = FindTool("mkntfs"), ntfscp = FindTool("ntfscp");
    if (mkntfs.empty() || ntfscp.empty()) {
        v.skipReason = "mkntfs/ntfscp (ntfs-3g) not available";
        return v;
    }
    TempDir dir;
    const fs::path image = dir.Path() / "large.img", content = dir.Path() / "big.bin",
                   stream = dir.Path() / "extra.bin";
    fs::resize_file((std::ofstream(image), image), 16 << 20);
    v.content.resize(2500);
    for (std::size_t i = 0; i < v.content.size(); ++i) v.content[i] = static_cast<std::uint8_t>(i * 131 + i / 256);
    const std::string tail = "a stream that starts past the record's first kilobyte";
    v.stream.assign(tail.begin(), tail.end());
    std::ofstream(content, std::ios::binary).write(reinterpret_cast<const char*>(v.content.data()), v.content.size());
    std::ofstream(stream, std::ios::binary).write(tail.data(), static_cast<std::streamsize>(tail.size()));
    const bool ok =
        RunTool({mkntfs, "-F", "-q", "-f", "-s", "4096", "-c", "4096", "-L", "BIGREC", image.string()}) == 0 &&
        RunTool({ntfscp, image.string(), content.string(), "big.bin"}) == 0 &&
        RunTool({ntfscp, "-N", "extra", image.string(), stream.string(), "big.bin"}) == 0;
    if (!ok) {
        v.skipReason = "mkntfs or ntfscp failed";
        return v;
    }
    v.image = ReadWholeFile(image);
    return v;
}

// An NTFS volume at sector 0 of an in-memory device.
struct Volume {
    explicit Volume(ByteVec bytes) : device(std::move(bytes), 512) {
        ok = dbr.Load(ntfs::Bytes(device.Bytes()).first(512));
        if (!ok) return;
        spc = dbr.GetSectorsPerCluster();
        mftSector = dbr.GetMftLcn() * spc;
        ok = mft.LoadFromBytes(RecordAt(mftSector), mftSector);
    }

    ByteVec RecordAt(std::int64_t sector) const {
        const auto& b = const_cast<CMemoryStorageDevice&>(device).Bytes();
        const std::size_t off = static_cast<std::size_t>(sector) * 512;
        if (off + 1024 > b.size()) return {};
        return ByteVec(b.begin() + off, b.begin() + off + 1024);
    }
    std::int64_t SectorOf(std::int64_t record) const {
        return NTFSRecordNumberToSector(record, spc, 0, mft, mft.GetSectorsPerRecord());
    }
    ByteVec Record(std::int64_t record) const { return RecordAt(SectorOf(record)); }
    std::int64_t RecordCount() const { return mft.GetRuns().GetTotalClusters() * spc / 2; }

    // The base record one of whose own $FILE_NAMEs is `name`; -1 when none.
    std::int64_t FindRecord(const std::u16string& name) const {
        for (std::int64_t r = 0; r < RecordCount(); ++r) {
            ByteVec image = Record(r);
            CNTFSRecordView view{ntfs::Bytes(image)};
            if (!view.IsValid() || view.IsExtensionRecord()) continue;
            for (int i = 0; auto fn = view.FindAttribute(0x30, i); ++i)
                if (CNTFSFileRecordFileNameAttribute::GetName(fn->bytes) == name) return r;
        }
        return -1;
    }

    // The base record with its extension records resolved through the $MFT.
    std::unique_ptr<CNTFSFileRecord> FileRecord(std::int64_t record) {
        ByteVec image = Record(record);
        auto refs = BuildNTFSExtensionRefs(image, SectorOf(record), spc, 0, &device, mft, mft.GetSectorsPerRecord());
        return std::make_unique<CNTFSFileRecord>(image, SectorOf(record), &device, refs.get());
    }

    // The bytes of a file's runs (sparse runs as zeros), cut to `size`.
    ByteVec ReadRuns(const std::vector<DataRun>& runs, std::int64_t size) const {
        const auto& b = const_cast<CMemoryStorageDevice&>(device).Bytes();
        const std::size_t cluster = std::size_t{spc} * 512;
        ByteVec out;
        for (const auto& run : runs) {
            for (std::int64_t c = 0; c < run.length; ++c) {
                if (run.start < 0) {
                    out.insert(out.end(), cluster, 0);
                } else {
                    const std::size_t off = static_cast<std::size_t>(run.start + c) * cluster;
                    if (off + cluster > b.size()) return {};
                    out.insert(out.end(), b.begin() + off, b.begin() + off + cluster);
                }
            }
        }
        if (static_cast<std::int64_t>(out.size()) > size) out.resize(static_cast<std::size_t>(size));
        return out;
    }

    CMemoryStorageDevice device;
    CNTFSDBR dbr;
    CNTFSMftRuns mft;
    std::uint32_t spc = 0;
    std::int64_t mftSector = 0;
    bool ok = false;
};

}  // namespace ntfstest
