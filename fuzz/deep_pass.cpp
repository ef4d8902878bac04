// Runs the whole deep pass (every registered deep search, the choice of
// partitions and the carved-file trees) and the quick scans of FAT, exFAT and
// NTFS over a small image whose sectors start with real signatures followed
// by the fuzz input's bytes. Checks what must hold whatever the bytes: every
// carved file listed lies inside the device, its size included, and the
// carved files add up to at most twice the device for each format found
// (a file hides the files of its own format that start inside it, and two
// layers of files a check can call whole hide every other); every file of the
// deep pass written out adds up to at most that and twice the device for the
// volumes' own files, every file of a quick
// scan to at most the device, and so do the files of the quick scans of a
// whole disk's partitions (each distinct volume scanned once, as qvscan
// quick does for a disk without a file system at its start).
//
// Input: byte 0 gives the sector count (8 to 64); then one byte per sector
// picks its first bytes (a key of the signature table, a header that claims
// a huge size, or none); the rest of the input, cycled, fills the sectors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "carving/RegisterCarving.h"
#include "carving/registry/AnalyserTables.h"
#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/search/ScanContext.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/OutputFile.h"
#include "fs/fat/FatFileSystems.h"
#include "fs/ntfs/NtfsFileSystem.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/partitions/DistinctVolumes.h"
#include "storage/partitions/PartitionTable.h"
#include "storage/volumes/VolumeAnalyzerList.h"
#include "tests/support/HugeSizeHeaders.h"
#include "tools/qvscan/DeepScanSinks.h"

namespace {

constexpr std::uint32_t kSector = 512;

std::vector<std::uint8_t> MakeImage(const std::uint8_t* data, std::size_t size) {
    const std::size_t sectors = 8 + data[0] % 57;
    std::vector<std::uint8_t> image(sectors * kSector, 0);
    const std::uint8_t* picks = data + 1;
    const std::size_t pickCount = std::min(sectors, size - 1);
    const std::uint8_t* fill = picks + pickCount;
    const std::size_t fillCount = size - 1 - pickCount;
    for (std::size_t i = 0; fillCount && i < image.size(); ++i) image[i] = fill[i % fillCount];
    const auto rows = MagicRows();
    for (std::size_t s = 0; s < pickCount; ++s) {
        std::uint8_t* at = image.data() + s * kSector;
        const std::uint8_t pick = picks[s];
        if (pick < 0xE0) {
            const std::uint32_t key = rows[pick % rows.size()].key;
            for (int b = 0; b < 4; ++b) at[b] = static_cast<std::uint8_t>(key >> (8 * b));
        } else if (pick < 0xF0) {
            const auto& headers = qvtest::HugeSizeHeaders();
            const auto& header = headers[pick % headers.size()].bytes;
            std::memcpy(at, header.data(), header.size());
        }
    }
    return image;
}

// Adds the carved files below `node` to `total`, and the formats they are
// of (their names' extensions) to `formats`.
void CheckCarvedFiles(CFileNode* node, std::int64_t deviceBytes, std::int64_t& total, std::set<std::string>& formats) {
    for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        CheckCarvedFiles(c, deviceBytes, total, formats);
        const IFileProperties* p = c->GetProperties();
        if (!p || p->GetFileSystemKind() != 3 || p->IsFolder()) continue;
        const auto runs = p->CreateDataRunList();
        if (!runs || runs->Runs().empty()) std::abort();
        const std::int64_t start = runs->Runs().front().start * kSector;
        if (start < 0 || p->GetFileSize() <= 0 || p->GetFileSize() > deviceBytes - start) std::abort();
        total += p->GetFileSize();
        const char* name = p->GetName();
        const std::string shown = name ? name : "";
        formats.insert(shown.substr(shown.find_last_of('.') == std::string::npos ? shown.size() : shown.find_last_of('.')));
    }
}

// Writes every file below `node` as the recovery does, each into a file in
// memory, and adds the bytes each came to to `total`.
void AddWrittenBytes(CFileNode* node, CRecoveredFileWriter& writer, std::int64_t& total) {
    for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        AddWrittenBytes(c, writer, total);
        const IFileProperties* p = c->GetProperties();
        if (!p || p->IsFolder()) continue;
        const int memory = memfd_create("written", 0);
        if (memory < 0) std::abort();
        // The writer closes its descriptor when it is done; this one stays.
        writer::OutputFile file(dup(memory));
        if (!file.IsOpen()) std::abort();
        writer.RecoverFileInto(c, file, "/nonexistent/written");
        struct stat written {};
        if (fstat(memory, &written) != 0) std::abort();
        close(memory);
        total += written.st_size;
    }
}

// Every tree a scan hands over, as it is at the end.
class KeptTrees : public qvscan::FinishedTrees {
public:
    void AddFileTree(CFileNode* root, int) override {
        if (root && std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
};

// The bytes the quick scan of `type` writes for the files it lists.
std::int64_t QuickScanWritten(IStorageDevice& device, FileSystemTypeCode type) {
    qvscan::EveryFile filter;
    KeptTrees trees;
    qvscan::ToolProgress progress;
    RecoveryControllerPtr controller = CreateRecoveryController(kScanQuick, false);
    if (!controller) return 0;
    controller->SetRecoveryFilter(&filter);
    controller->SetFileSystemType(type, "fuzz");
    controller->DoScan(&device, &progress, &trees, "fuzz", 0);
    CRecoveredFileWriter writer(nullptr, &device);
    std::int64_t written = 0;
    for (CFileNode* root : trees.roots) AddWrittenBytes(root, writer, written);
    return written;
}

// The bytes the quick scans of the disk's partitions write, each distinct
// volume once; 0 when a file system starts at the disk's first sector.
std::int64_t PartitionScansWritten(IStorageDevice& disk) {
    if (RecognizeVolume(&disk, 0)) return 0;
    PartitionInfoList partitions;
    AnalyzePartitionTable(&disk, partitions);
    std::vector<SectorExtent> extents;
    for (const PartitionInfo& p : partitions) extents.push_back({p.firstSector, p.sectorCount});
    const std::vector<VolumeChoice> choices = ChooseDistinctVolumes(extents);
    std::int64_t written = 0;
    for (std::size_t i = 0; i < partitions.size(); ++i)
        if (choices[i].kind == VolumeChoice::Kind::kScan && partitions[i].device)
            written += QuickScanWritten(*partitions[i].device, partitions[i].fileSystemType);
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RegisterNtfsFileSystem();
    RegisterFatFileSystems();
    RegisterCarving();
    RegisterSignatureSearch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 64 * kSector) return 0;
    CMemoryStorageDevice device(MakeImage(data, size), kSector);
    const std::int64_t deviceBytes = device.GetSectorCount() * kSector;
    qvscan::EveryFile filter;
    qvscan::FinishedTrees trees;
    qvscan::ToolProgress progress;
    platform::ReleasedPtr<CCompleteRecoveryController> controller(new CCompleteRecoveryController());
    ScanContext context;
    context.carving = MakeCarvingServices();
    controller->SetScanContext(context);
    controller->SetRecoveryFilter(&filter);
    controller->DoScan(&device, &progress, &trees, "fuzz", 0);
    std::int64_t carved = 0;
    std::set<std::string> formats;
    for (CFileNode* root : trees.roots) CheckCarvedFiles(root, deviceBytes, carved, formats);
    // A carved file hides the files that start inside it where two listed
    // ones lie of a format whose check can call them whole, and a file of
    // its own format: each format lies at most twice over any byte.
    const std::int64_t layers = 2 * static_cast<std::int64_t>(std::max<std::size_t>(formats.size(), 1));
    if (carved > layers * deviceBytes) std::abort();
    CRecoveredFileWriter writer(nullptr, &device);
    std::int64_t written = 0;
    for (CFileNode* root : trees.roots) AddWrittenBytes(root, writer, written);
    // The carved files and, besides them, the volumes' own.
    if (written > (layers + 2) * deviceBytes) std::abort();
    for (FileSystemTypeCode type : {FsType::kFat32, FsType::kExFat, FsType::kNtfs})
        if (QuickScanWritten(device, type) > deviceBytes) std::abort();
    if (PartitionScansWritten(device) > deviceBytes) std::abort();
    return 0;
}
