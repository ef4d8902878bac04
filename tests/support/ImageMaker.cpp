/*
 * Builds volume and disk images by running formatting and partitioning tools on sparse files, and
 * keeps each result under a key made from its recipe. Volume, Disk and CachedImage pass a key and
 * a maker to Cached, which looks in the process's map, then for a record on disk, and only then
 * runs the maker. A maker returns an empty string on success or the reason there is no image, and
 * that reason is kept like a result. A disk gets its volumes through the same cache and copies
 * them into its partitions.
 */
#include "tests/support/ImageMaker.h"

#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>

namespace qvtest {

namespace fs = std::filesystem;

namespace {

// A file descriptor closed with the object.
struct Fd {
    // Negative when the open failed: callers test it, and the destructor then closes nothing.
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same descriptor twice, the second time perhaps one reopened elsewhere
    // under that number.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Copies the data extents of `from` (offset `base` on) into `to`, leaving holes as holes.
bool CopyExtents(int from, int to, off_t size, off_t base) {
    std::vector<char> buffer(1 << 20);
    // SEEK_DATA fails once no data follows, which ends the loop normally, so a file that is all
    // hole copies nothing. Holes are never written: the target must already read as zeros there.
    for (off_t at = ::lseek(from, 0, SEEK_DATA); at >= 0 && at < size; at = ::lseek(from, at, SEEK_DATA)) {
        off_t end = ::lseek(from, at, SEEK_HOLE);
        if (end < 0) end = size;
        while (at < end) {
            // Reading at a given offset leaves the file position alone. Reading nothing before the
            // extent's end counts as failure, which also keeps the loop from spinning.
            const ssize_t n = ::pread(from, buffer.data(), std::min<off_t>(end - at, static_cast<off_t>(buffer.size())), at);
            if (n <= 0) return false;
            // pwrite may take fewer bytes than asked, so the rest is written from where it
            // stopped.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(n - done), base + at + done);
                if (w <= 0) return false;
                done += w;
            }
            at += n;
        }
    }
    return true;
}

// The separator after each word keeps word boundaries in the key: {"a b"} and {"a", "b"} give
// different strings.
std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += w + '\x1f';
    return out;
}

// The fill function cannot be part of a key, so its name stands for it: recipes of equal size and
// format whose fills differ must differ in fillName, or they share one image.
std::string VolumeKey(const VolumeRecipe& r) {
    return "volume " + std::to_string(r.bytes) + " " + Join(r.format) + " fill " + r.fillName;
}

// Formats and fills `image` as the recipe says; why not, or nothing.
std::string MakeVolumeAt(const VolumeRecipe& recipe, const fs::path& image, const fs::path& work) {
    if (recipe.format.empty()) return "a volume recipe names no formatting tool";
    if (const std::string missing = MissingTools({recipe.format[0]}); !missing.empty()) return missing;
    if (!MakeSparseFile(image, recipe.bytes)) return "cannot make " + image.string();
    std::vector<std::string> format = recipe.format;
    // The image's path goes last on the command line, so a recipe's format holds only the tool and
    // its options, and its key does not depend on the folder.
    format.push_back(image.string());
    if (const ToolRun run = RunTool(format); !run.Ok()) return recipe.format[0] + " " + run.Describe();
    return recipe.fill ? recipe.fill(image, work) : std::string();
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

struct Cache {
    // Recursive: a disk's maker asks for its volumes while the disk is made.
    std::recursive_mutex mutex;
    // A map does not move its elements on insertion, so a slot held by Cached stays good while a
    // nested request adds another key. A null pointer is a key just added.
    std::map<std::string, std::unique_ptr<MadeImage>> images;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

}  // namespace

const fs::path& ProcessFolder() {
    static const TempDir folder("qvtest-images");
    return folder.path();
}

// ftruncate extends the empty file without writing data, so the image reads as zeros and takes up
// almost no space until a tool writes to it.
bool MakeSparseFile(const fs::path& file, std::uint64_t bytes) {
    std::error_code ec;
    fs::remove(file, ec);
    const Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return fd.fd >= 0 && ::ftruncate(fd.fd, static_cast<off_t>(bytes)) == 0;
}

bool CopyImage(const fs::path& from, const fs::path& to) {
    const Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0) return false;
    const Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.fd < 0) return false;
    // Where the filesystem can share blocks between files, the clone is the whole copy. Otherwise,
    // as between two filesystems, the size is set first, so that a hole at the end survives, and
    // the data extents follow.
    if (::ioctl(out.fd, FICLONE, in.fd) == 0) return true;
    return ::ftruncate(out.fd, st.st_size) == 0 && CopyExtents(in.fd, out.fd, st.st_size, 0);
}

// `offset` is in bytes. The disk must exist and is opened without truncation, so its partition
// table and other volumes stay.
bool PlaceVolume(const fs::path& volume, const fs::path& disk, std::uint64_t offset) {
    const Fd in(::open(volume.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0) return false;
    const Fd out(::open(disk.c_str(), O_WRONLY | O_CLOEXEC));
    return out.fd >= 0 && CopyExtents(in.fd, out.fd, st.st_size, static_cast<off_t>(offset));
}

// Nothing means sfdisk was not found; an empty table means it ran without success on the image.
std::optional<ToolTable> SfdiskTable(const fs::path& image) {
    if (FindTool("sfdisk").empty()) return std::nullopt;
    ToolTable table;
    const ToolRun run = RunTool({"sfdisk", "-J", image.string()});
    if (!run.Ok()) return table;  // no table it recognises
    std::smatch m;
    if (std::regex_search(run.out, m, std::regex("\"label\":\\s*\"([^\"]+)\""))) table.label = m[1];
    // Matches only entries that list start, size and type next to each other in this order. The
    // numbers are kept as sfdisk gives them, in sectors.
    const std::regex part("\"start\":\\s*(\\d+),\\s*\"size\":\\s*(\\d+),\\s*\"type\":\\s*\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), part); it != std::sregex_iterator(); ++it)
        table.partitions.push_back({std::stoull((*it)[1]), std::stoull((*it)[2]), (*it)[3]});
    return table;
}

namespace {

// Makes the image under `key` once; `make` may also fill in the record.
using RecordMake = std::function<std::string(const fs::path& image, const fs::path& work, MadeImage& made)>;

// A stable name for a key, the same in every test program (FNV-1a).
std::string FileName(const std::string& key) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    char text[17];
    // Sixteen hex digits and the closing zero fill the 17 characters.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The record beside a made image: "ok" or "skip <reason>"; for an image the
// times it was made between (microseconds since 1970) and one line per
// partition. Written last, so a record means the image is complete.
bool ReadRecord(const fs::path& file, MadeImage& made) {
    // False means no usable record, and the caller then makes the image. `made` may be partly
    // filled by then, so the caller must drop it.
    std::ifstream in(file);
    std::string state;
    if (!std::getline(in, state)) return false;
    if (state.rfind("skip ", 0) == 0) {
        made.skipReason = state.substr(5);
        return true;
    }
    std::int64_t from = 0, until = 0;
    if (!(in >> from >> until)) return false;
    made.madeFrom = std::chrono::system_clock::time_point(std::chrono::microseconds(from));
    made.madeUntil = std::chrono::system_clock::time_point(std::chrono::microseconds(until));
    // Reads until the fields run out, so a record without partition lines leaves the list empty.
    // The type is read as one word.
    for (ToolPartition p; in >> p.start >> p.size >> p.type;) made.partitions.push_back(p);
    return state == "ok";
}

std::int64_t Micros(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

void WriteRecord(const fs::path& file, const MadeImage& made) {
    // Written under another name and renamed once the inner block has closed the stream, so a
    // reader finds a whole record or none.
    const fs::path part = file.string() + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        out << (made.Ok() ? "ok" : "skip " + made.skipReason) << '\n';
        if (made.Ok()) out << Micros(made.madeFrom) << ' ' << Micros(made.madeUntil) << '\n';
        for (const ToolPartition& p : made.partitions) out << p.start << ' ' << p.size << ' ' << p.type << '\n';
    }
    std::error_code ec;
    fs::rename(part, file, ec);
}

// An exclusive lock on a file, held while the object lives: test programs
// that ctest runs side by side make a shared image only once.
class FileLock {
public:
    // The lock belongs to the open file and goes when fd_ closes it. Close-on-exec matters here: a
    // tool that inherited the descriptor could keep the lock after this object is gone. A wait
    // broken by a signal is taken up again.
    explicit FileLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_.fd >= 0)
            while (::flock(fd_.fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }

private:
    Fd fd_;
};

// Where images live: the folder ctest names for the whole run (removed by
// its cleanup step), or this process's own folder.
fs::path CacheFolder() {
    // An empty variable counts as unset, and a folder that cannot be created falls back to the
    // process's own.
    if (const char* shared = std::getenv("QV_TEST_IMAGE_CACHE"); shared != nullptr && *shared != '\0') {
        std::error_code ec;
        fs::create_directories(shared, ec);
        if (!ec) return shared;
    }
    return ProcessFolder();
}

void Make(const fs::path& folder, const std::string& name, const RecordMake& make, MadeImage& made) {
    const fs::path image = folder / (name + ".img"), work = folder / (name + ".work");
    std::error_code ec;
    // Clears what an interrupted run may have left. The next call overwrites `ec`, so only a
    // failure to create the folder counts below.
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    // The two times enclose the maker's run. A disk's volumes may come from the cache, made before
    // its own start time.
    made.madeFrom = std::chrono::system_clock::now();
    if (ec) {
        made.skipReason = "no temporary folder for test images";
    } else if (std::string why = make(image, work, made); !why.empty()) {
        // The maker may have listed partitions before it failed; a skipped image keeps none.
        made.partitions.clear();
        made.skipReason = std::move(why);
    } else {
        made.path = image;
    }
    made.madeUntil = std::chrono::system_clock::now();
    fs::remove_all(work, ec);
}

const MadeImage& Cached(const std::string& key, const RecordMake& make) {
    Cache& cache = TheCache();
    // One image at a time: a recipe asked for by two threads is made once.
    std::lock_guard lock(cache.mutex);
    std::unique_ptr<MadeImage>& slot = cache.images[key];
    if (slot) return *slot;
    // The slot is filled before the maker runs, and the mutex stays held until the result is
    // complete, so other threads do not see it half made.
    slot = std::make_unique<MadeImage>();
    const fs::path folder = CacheFolder();
    if (folder.empty()) {
        slot->skipReason = "no temporary folder for test images";
        return *slot;
    }
    const std::string name = FileName(key);
    // Taken before the record is read: a second program waits here, then finds the first one's
    // record instead of making the image again.
    const FileLock held(folder / (name + ".lock"));
    const fs::path record = folder / (name + ".rec");
    MadeImage earlier;
    if (ReadRecord(record, earlier)) {
        // The record does not hold the path; it follows from the folder and the key's name.
        if (earlier.skipReason.empty()) earlier.path = folder / (name + ".img");
        *slot = std::move(earlier);
        return *slot;
    }
    Make(folder, name, make, *slot);
    WriteRecord(record, *slot);
    return *slot;
}

}  // namespace

// The prefix keeps these keys apart from those of volumes and disks. `key` must stand for all that
// `make` does, as an image already cached under it is returned without calling `make`.
const MadeImage& CachedImage(const std::string& key, const ImageMake& make) {
    return Cached("custom " + key, [&](const fs::path& image, const fs::path& work, MadeImage&) { return make(image, work); });
}

const MadeImage& Volume(const VolumeRecipe& recipe) {
    return Cached(VolumeKey(recipe), [&](const fs::path& image, const fs::path& work, MadeImage&) {
        return MakeVolumeAt(recipe, image, work);
    });
}

const MadeImage& Disk(const DiskRecipe& recipe) {
    // The key takes in each volume's own key in order, so a change to any volume's recipe gives a
    // new disk.
    std::string key = "disk " + std::to_string(recipe.bytes) + (recipe.gpt ? " gpt " : " mbr ") + recipe.script;
    for (const VolumeRecipe& v : recipe.volumes) key += " | " + VolumeKey(v);
    return Cached(key, [&](const fs::path& image, const fs::path&, MadeImage& made) -> std::string {
        const char* tool = recipe.gpt ? "sgdisk" : "sfdisk";
        // sfdisk is needed for GPT disks too, as it reads the table back below.
        if (const std::string missing = MissingTools({tool, "sfdisk"}); !missing.empty()) return missing;
        if (!MakeSparseFile(image, recipe.bytes)) return "cannot make " + image.string();
        std::vector<std::string> command = {tool};
        ToolInput input;
        if (recipe.gpt) {
            // For sgdisk the script is a list of options split at white space, with no quoting;
            // for sfdisk it is the text given on standard input.
            const auto words = Words(recipe.script);
            command.insert(command.end(), words.begin(), words.end());
        } else {
            // The image is a plain file, so there is no kernel view of its partitions to check or
            // update.
            command.insert(command.end(), {"--no-reread", "--no-tell-kernel"});
            input.stdinText = recipe.script;
        }
        command.push_back(image.string());
        if (const ToolRun run = RunTool(command, input); !run.Ok()) return std::string(tool) + " " + run.Describe();
        const auto table = SfdiskTable(image);
        if (!table) return "sfdisk cannot list the partitions";
        // MBR types 5 and f are extended partitions, mere containers for logical ones. With types
        // 83, 5 and 83, the first volume goes to the first entry and the second to the third.
        for (const auto& p : table->partitions)
            if (p.type != "f" && p.type != "5") made.partitions.push_back(p);
        // Partitions beyond the last volume are allowed and get no contents.
        if (made.partitions.size() < recipe.volumes.size()) return "fewer partitions than volumes";
        for (std::size_t i = 0; i < recipe.volumes.size(); ++i) {
            // Comes back into Cached while this disk's call still holds the mutex. A volume that
            // cannot be made passes its reason on to the disk.
            const MadeImage& volume = Volume(recipe.volumes[i]);
            if (!volume.Ok()) return volume.skipReason;
            // Starts are in 512-byte sectors: a partition at 2048 begins at byte 1,048,576.
            if (!PlaceVolume(volume.path, image, made.partitions[i].start * 512)) return "cannot place a volume";
        }
        return {};
    });
}

}  // namespace qvtest
