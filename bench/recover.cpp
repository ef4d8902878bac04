// Recovery throughput: a 1 GiB contiguous file and a tree of 10,000 small
// files recovered from a disk image in the page cache, each beside a plain
// `cp` of the same bytes on the same file system; the 1 GiB file also beside
// a user-space copy in 4 MiB blocks. Figures are bytes/second. With checks:
// 745 deleted JPEGs whose place is guessed, each checked after it is written,
// on one check thread and on the pool of one thread per core.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "carving/RegisterCarving.h"
#include "engine/PackedDataRuns.h"
#include "engine/content/CheckPool.h"
#include "engine/writer/CRecoverTreeTask.h"
#include "tests/support/ContentSamples.h"
#include "storage/AlignedBuffer.h"
#include "storage/IStorageDevice.h"

// POSIX leaves it to the program to declare this; RunCp passes it on so that cp gets the
// benchmark's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kBigBytes = 1ll << 30;
constexpr int kSmallFiles = 10000;
constexpr int kSmallBytes = 8192;
// Has to divide kSmallFiles: MakeSmallTree makes kSmallFiles / kFolders files per folder, while
// the image size and the byte rates are computed from kSmallFiles itself.
constexpr int kFolders = 100;
constexpr std::uint32_t kSectorSize = 512;
// The code below turns sizes and offsets into clusters with a plain 4096, so neither this nor
// kSectorSize can change alone.
constexpr std::int32_t kSectorsPerCluster = 8;  // 4 KiB clusters

// An image file read with pread, as a disk device would be.
class ImageDevice : public IStorageDevice {
public:
    explicit ImageDevice(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ImageDevice() override {
        if (fd_ >= 0) ::close(fd_);
    }
    // Goes on after a short pread until the request is complete. End of file, a read error or a
    // file that could not be opened all give 0, which stands in for a range check.
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        const std::size_t want = static_cast<std::size_t>(count) * kSectorSize;
        std::size_t done = 0;
        while (done < want) {
            const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, want - done,
                                      first * kSectorSize + static_cast<off_t>(done));
            if (n <= 0) return 0;
            done += static_cast<std::size_t>(n);
        }
        return 1;
    }
    std::int64_t GetSectorCount() override { return ::lseek(fd_, 0, SEEK_END) / kSectorSize; }
    std::uint32_t GetSectorSize() override { return kSectorSize; }
    int Open() override { return fd_ >= 0; }
    int Close() override { return 1; }

private:
    int fd_;
};

class BenchFile : public IFileProperties {
public:
    // The content is one run starting at cluster, rounded up to whole clusters: 8192 bytes take 2,
    // 8193 would take 3. With size 0, as for folders, runs_ stays null and CreateDataRunList
    // returns null.
    BenchFile(std::string name, std::int64_t size, std::uint16_t attributes, std::int64_t cluster)
        : name_(std::move(name)), size_(size), attributes_(attributes) {
        if (size > 0) {
            CNoneResidentNTFSDataRunList list;
            list.AddRunFromValues(cluster, (size + 4095) / 4096);
            runs_ = PackedDataRuns::Pack(&list);
        }
    }
    int GetNameLength() const override { return static_cast<int>(name_.size()); }
    void SetName(const char* n) override { name_ = n; }
    const char* GetName() const override { return name_.c_str(); }
    std::int64_t GetFileSize() const override { return size_; }
    std::uint16_t GetAttributes() const override { return attributes_; }
    std::string GetExtraName() const override { return {}; }
    std::uint64_t GetTime1() const override { return 0; }
    std::uint64_t GetTime2() const override { return 132000000000000000ull; }
    std::uint64_t GetTime3() const override { return 132000000000000000ull; }
    std::uint16_t GetState() const override { return 0; }
    // Dropped, with GetState fixed at 0, so a later round over the same tree finds its files in
    // the same state as the first.
    void SetState(std::uint16_t) override {}
    std::unique_ptr<IDataRunList> CreateDataRunList() const override { return runs_ ? runs_->Unpack() : nullptr; }
    int GetValidFieldMask() const override { return 0x3F; }
    std::uint8_t GetMark() const override { return 0; }
    int SetMark(std::uint8_t) override { return 1; }
    int Save(IRSData&) const override { return 0; }
    int GetFileSystemKind() const override { return 0; }
    int Load(IRSData&) override { return 0; }

private:
    std::string name_;
    std::int64_t size_;
    std::uint16_t attributes_;
    std::unique_ptr<PackedDataRuns> runs_;
};

CFileNode* AddNode(CFileNode* parent, FilePropertiesRef properties) {
    CFileNode* node = CFileNode::Create().release();
    node->SetProperties(std::move(properties));
    return parent->AddChild(node);
}

FileNodeTreePtr MakeRoot() {
    auto* root = CFileSystemNode::Create().release();
    // The volume starts at sector 0 of the image with 8 sectors per cluster, so cluster n lies at
    // byte n * 4096. MakeSmallTree and GuessedPhotos place their files by that rule.
    root->SetPartitionInfo(0, kSectorsPerCluster);
    root->SetFileSystemType(FsType::kNtfs);
    root->SetProperties(platform::MakeRef<BenchFile>("NTFS", 0, kAttrFolder, 0));
    return FileNodeTreePtr(root);
}

// 100 folders of 100 files of 8 KiB, each file in its own clusters.
FileNodeTreePtr MakeSmallTree() {
    FileNodeTreePtr root = MakeRoot();
    for (int f = 0; f < kFolders; ++f) {
        CFileNode* folder = AddNode(root.get(), platform::MakeRef<BenchFile>("dir" + std::to_string(f), 0, kAttrFolder, 0));
        for (int i = 0; i < kSmallFiles / kFolders; ++i) {
            // n numbers the files across folders and also sets their place: file 7 of folder 3 is
            // file307.dat at cluster 307 * 8192 / 4096 = 614, right after the two clusters of
            // file306.dat.
            const int n = f * (kSmallFiles / kFolders) + i;
            AddNode(folder, platform::MakeRef<BenchFile>("file" + std::to_string(n) + ".dat", kSmallBytes, 0,
                                          static_cast<std::int64_t>(n) * kSmallBytes / 4096));
        }
    }
    return root;
}

// A scratch folder for the images and targets, on the file system of
// $QV_BENCH_DIR (default: the temporary folder).
struct Scratch {
    fs::path dir;
    fs::path bigImage, smallImage;
    // Clears what an aborted run left behind, since std::abort skips the destructor. It removes
    // the qv-bench-recover subfolder, not the folder the variable names. The file system needs
    // room for the 1 GiB image and a copy of it at the same time.
    Scratch() {
        const char* base = std::getenv("QV_BENCH_DIR");
        dir = fs::path(base ? base : fs::temp_directory_path().string()) / "qv-bench-recover";
        fs::remove_all(dir);
        fs::create_directories(dir);
        bigImage = dir / "big.img";
        smallImage = dir / "small.img";
        WriteImage(bigImage, kBigBytes);
        WriteImage(smallImage, static_cast<std::int64_t>(kSmallFiles) * kSmallBytes);
        // Written back before any timing, so no run competes with the flush.
        ::sync();
    }
    ~Scratch() { fs::remove_all(dir); }

    static void WriteImage(const fs::path& path, std::int64_t bytes) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char> block(1 << 20);
        for (std::int64_t at = 0; at < bytes; at += static_cast<std::int64_t>(block.size())) {
            // One byte in 64 is set, from the block's number plus the byte's position: in block 5,
            // byte 0 is 5 and byte 64 is 69. Neighbouring blocks therefore differ, while the other
            // bytes stay zero.
            for (std::size_t i = 0; i < block.size(); i += 64) block[i] = static_cast<char>((at >> 20) + i);
            // The last block may be cut: 81,920,000 bytes are 78 full blocks and 131,072 bytes
            // more.
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(block.size(), bytes - at));
            if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::abort();
        }
        ::close(fd);
        // Into the page cache.
        const int rd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (::read(rd, block.data(), block.size()) > 0) {
        }
        ::close(rd);
    }
};

Scratch& TheScratch() {
    // Made on first use and kept until the program ends, so the images are written once, and only
    // if a benchmark that needs them runs.
    static Scratch scratch;
    return scratch;
}

void RunCp(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A cp that is killed by a signal or ends with an error stops the program, so no time is
    // reported for a copy that did not finish.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

// Times one recovery of root per round, with a new task each time. The flush and the removal of
// the target happen with the clock stopped, so the next round meets neither the old target nor its
// unwritten pages.
void Recover(benchmark::State& state, CFileNode* root, const fs::path& image, std::int64_t bytes) {
    Scratch& s = TheScratch();
    ImageDevice device(image.string());
    for (auto _ : state) {
        const fs::path target = s.dir / "target";
        CRecoverTreeTask task;
        if (task.Execute(nullptr, &device, root, target.string()) != kRecoverDone) std::abort();
        state.PauseTiming();
        ::sync();
        fs::remove_all(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_RecoverContiguous1GiB(benchmark::State& state) {
    FileNodeTreePtr root = MakeRoot();
    AddNode(root.get(), platform::MakeRef<BenchFile>("big.bin", kBigBytes, 0, 0));
    Recover(state, root.get(), TheScratch().bigImage, kBigBytes);
}

void BM_Cp1GiB(benchmark::State& state) {
    Scratch& s = TheScratch();
    for (auto _ : state) {
        const fs::path out = s.dir / "cp.bin";
        RunCp({"cp", s.bigImage.string(), out.string()});
        state.PauseTiming();
        ::sync();
        fs::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBigBytes);
}

// The fair reference for the writer: a user-space copy of the same bytes,
// 4 MiB read into one buffer and written out. cp may copy inside the kernel,
// which a reader of raw sectors cannot.
void BM_PlainCopy1GiB(benchmark::State& state) {
    Scratch& s = TheScratch();
    constexpr std::size_t kBlock = 4u << 20;
    AlignedBuffer buffer(kBlock);
    if (!buffer) std::abort();
    for (auto _ : state) {
        const fs::path out = s.dir / "plain.bin";
        const int in = ::open(s.bigImage.c_str(), O_RDONLY | O_CLOEXEC);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || fd < 0) std::abort();
        // pread and write may both do less than asked: at advances by the bytes read, and the
        // inner loop writes all n of them before buffer is filled again. Reaching the end of the
        // image early aborts.
        for (std::int64_t at = 0; at < kBigBytes;) {
            const ssize_t n = ::pread(in, buffer.data(), kBlock, at);
            if (n <= 0) std::abort();
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = ::write(fd, buffer.data() + written, static_cast<std::size_t>(n - written));
                if (w <= 0) std::abort();
                written += w;
            }
            at += n;
        }
        ::close(fd);
        ::close(in);
        state.PauseTiming();
        ::sync();
        fs::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBigBytes);
}

void BM_RecoverTree10k(benchmark::State& state) {
    FileNodeTreePtr root = MakeSmallTree();
    Recover(state, root.get(), TheScratch().smallImage, static_cast<std::int64_t>(kSmallFiles) * kSmallBytes);
}

void BM_CpTree10k(benchmark::State& state) {
    Scratch& s = TheScratch();
    // The same tree, made once by the writer, is the source of cp -r.
    const fs::path source = s.dir / "tree-source";
    // The benchmark library may call this function more than once in a program; the source stays
    // in the scratch folder, so it is made only the first time.
    if (!fs::exists(source)) {
        FileNodeTreePtr root = MakeSmallTree();
        ImageDevice device(s.smallImage.string());
        CRecoverTreeTask task;
        task.Execute(nullptr, &device, root.get(), source.string());
        RunCp({"cp", "-r", source.string(), (s.dir / "warm").string()});  // warm the source's cache
        fs::remove_all(s.dir / "warm");
    }
    for (auto _ : state) {
        const fs::path out = s.dir / "cp-tree";
        RunCp({"cp", "-r", source.string(), out.string()});
        state.PauseTiming();
        ::sync();
        // Needed for more than space: given an existing cp-tree, cp -r would copy into it, as
        // cp-tree/tree-source.
        fs::remove_all(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSmallFiles) * kSmallBytes);
}

// 745 deleted photos whose place is guessed (as a FAT volume's deleted
// files are), each in its own clusters, written and checked as the recovery
// of a quick scan's listing does.
constexpr int kGuessedPhotos = 745;

struct GuessedPhotos {
    fs::path dir, image;
    FileNodeTreePtr root;
    std::int64_t bytes = 0;
    GuessedPhotos() {
        const char* base = std::getenv("QV_BENCH_DIR");
        dir = fs::path(base ? base : fs::temp_directory_path().string()) / "qv-bench-recover-photos";
        fs::remove_all(dir);
        fs::create_directories(dir);
        image = dir / "photos.img";
        // A few pictures of camera-like sizes, each written many times.
        std::vector<qvtest::FileBytes> samples;
        // Eight widths from 1280 to 1728; photo i uses sample i % 8, so photo 8 repeats the
        // content of photo 0 in other clusters.
        for (int i = 0; i < 8; ++i) samples.push_back(qvtest::MakeJpegSample(1280 + 64 * i, 960, false));
        root = MakeRoot();
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::int64_t cluster = 0;
        for (int i = 0; i < kGuessedPhotos; ++i) {
            const qvtest::FileBytes& photo = samples[static_cast<std::size_t>(i) % samples.size()];
            std::vector<std::uint8_t> padded(photo.begin(), photo.end());
            // Filled with zeros to whole clusters, so the next photo starts on a fresh one: 10,000
            // bytes would become (10,000 + 4095) / 4096 = 3 clusters, or 12,288 bytes. The file's
            // size and the byte total keep the unpadded length.
            padded.resize((photo.size() + 4095) / 4096 * 4096);
            if (::pwrite(fd, padded.data(), padded.size(), cluster * 4096) != static_cast<ssize_t>(padded.size()))
                std::abort();
            auto file = platform::MakeRef<BenchFile>("IMG_" + std::to_string(i) + ".JPG",
                                                     static_cast<std::int64_t>(photo.size()), 0, cluster);
            ClusterDoubt doubt;
            doubt.guessed = true;
            // This mark sets these files apart from those of the other benchmarks. It has to come
            // before AddNode, because file is moved from there.
            file->SetClusterDoubt(doubt);
            AddNode(root.get(), std::move(file));
            cluster += static_cast<std::int64_t>(padded.size() / 4096);
            bytes += static_cast<std::int64_t>(photo.size());
        }
        ::close(fd);
        // Set without naming a task, so it has to be in place before the first Execute;
        // BM_RecoverGuessedPhotosWithChecks sees to that by calling ThePhotos first.
        SetRecoveryContentCheck(MakeCarvingServices().contentCheck);
    }
    ~GuessedPhotos() { fs::remove_all(dir); }
};

GuessedPhotos& ThePhotos() {
    // Kept apart from Scratch, so running only the photo benchmark does not write the 1 GiB image.
    static GuessedPhotos photos;
    return photos;
}

// Argument: the check threads (0: the shared pool, one per core).
void BM_RecoverGuessedPhotosWithChecks(benchmark::State& state) {
    GuessedPhotos& p = ThePhotos();
    ImageDevice device(p.image.string());
    std::unique_ptr<CheckPool> own;
    // A pool of its own is started before the loop, so creating it is not timed, and it outlives
    // each task that uses it. With argument 0 own stays null, and the null handed to SetCheckPool
    // stands for the shared pool.
    if (state.range(0) > 0) own = std::make_unique<CheckPool>(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        const fs::path target = p.dir / "target";
        CRecoverTreeTask task;
        task.SetCheckPool(own ? own.get() : nullptr);
        if (task.Execute(nullptr, &device, p.root.get(), target.string()) != kRecoverDone) std::abort();
        state.PauseTiming();
        ::sync();
        fs::remove_all(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * p.bytes);
    state.counters["check_threads"] = own ? static_cast<double>(own->Threads()) : CheckPool::Shared().Threads();
}

}  // namespace

// Wall time is what counts here and in the registrations below: part of the work may run on check
// threads or in a cp process, and the default, the CPU time of the benchmark's own thread, would
// leave that out. The fixed three rounds keep the library from choosing a count itself.
BENCHMARK(BM_RecoverGuessedPhotosWithChecks)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RecoverContiguous1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Cp1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainCopy1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RecoverTree10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CpTree10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
