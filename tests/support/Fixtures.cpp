/*
 * Finds fixtures beside the source tree and turns packed ones into bytes or files. FixtureBytes
 * inflates gzip in memory and UnpackFixture writes its result to a folder, while xz and tar
 * archives go through the external tools. Failure comes back as an empty optional or an empty
 * path.
 */
#include "tests/support/Fixtures.h"

#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <zlib.h>

namespace qvtest {

namespace fs = std::filesystem;

namespace {

// A gzip file open for reading, closed with the object.
struct GzFile {
    gzFile file;
    explicit GzFile(const fs::path& path) : file(::gzopen(path.c_str(), "rb")) {}
    ~GzFile() {
        if (file != nullptr) ::gzclose(file);
    }
    // A copy would close the same gzFile twice.
    GzFile(const GzFile&) = delete;
    GzFile& operator=(const GzFile&) = delete;
};

}  // namespace

fs::path SharedFixtures() { return fs::path(QV_SOURCE_DIR) / ".." / "shared" / "fixtures"; }

std::optional<std::vector<std::uint8_t>> FixtureBytes(const fs::path& source) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return std::nullopt;
    if (source.extension() != ".gz") return ReadFileBytes(source);
    GzFile in(source);
    if (in.file == nullptr) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> chunk(1 << 16);
    int n = 0;
    while ((n = ::gzread(in.file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    // A negative count is a damaged stream; the bytes inflated so far are dropped instead of
    // passed off as the fixture.
    if (n < 0) return std::nullopt;
    return out;
}

fs::path UnpackFixture(const fs::path& source, const fs::path& dir) {
    fs::path target = dir / source.filename();
    std::error_code ec;
    if (source.extension() == ".gz") {
        // Drops the last suffix: disk.img.gz becomes disk.img in `dir`.
        target.replace_extension();
        const auto bytes = FixtureBytes(source);
        return bytes && WriteFileBytes(target, *bytes) ? target : fs::path();
    }
    if (source.extension() == ".xz") {
        target.replace_extension();
        const ToolRun run = RunTool({"xz", "-dc", source.string()});
        return run.Ok() && WriteFileText(target, run.out) ? target : fs::path();
    }
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    return ec ? fs::path() : target;
}

fs::path UnpackedArchive(const fs::path& archive) {
    // The callback returns an empty string for success or the reason for a failure, and the
    // archive path in the key keeps archives apart.
    const MadeImage& made = CachedImage("unpacked " + archive.string(), [&](const fs::path& folder, const fs::path&) {
        std::error_code ec;
        if (!fs::is_regular_file(archive, ec)) return archive.string() + " is missing";
        // An existing folder also counts as a failure here, since create_directory returns false
        // for it.
        if (!fs::create_directory(folder, ec)) return "cannot make " + folder.string();
        // -S keeps the images' holes.
        const ToolRun run = RunTool({"tar", "-SJxf", archive.string(), "-C", folder.string()});
        return run.Ok() ? std::string() : "tar " + run.Describe();
    });
    return made.path;
}

}  // namespace qvtest
