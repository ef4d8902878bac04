// Test helpers around the Debian tools used as oracles and image makers
// (sfdisk, sgdisk, mkfs.*, blkid): finding them, running them, a scratch
// folder, and the partition list sfdisk reports for an image.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fixture {

inline std::filesystem::path SharedFixtures() { return std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "fixtures"; }

// The tool's full path, looked up in PATH and the sbin folders; empty when absent.
inline std::string FindTool(const std::string& name) {
    std::vector<std::string> dirs;
    if (const char* path = std::getenv("PATH")) {
        std::string p = path;
        for (std::size_t s = 0, e; s <= p.size(); s = e + 1) {
            e = p.find(':', s);
            if (e == std::string::npos) e = p.size();
            dirs.push_back(p.substr(s, e - s));
        }
    }
    for (const char* d : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) dirs.push_back(d);
    for (const auto& d : dirs) {
        const auto candidate = std::filesystem::path(d) / name;
        if (!d.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the command (words quoted) and gives its standard output; nullopt when
// it fails. stdin, when given, is fed from that text.
inline std::optional<std::string> Run(const std::vector<std::string>& words, const std::string* input = nullptr,
                                      const std::filesystem::path& scratch = {}) {
    std::string command;
    for (const auto& w : words) command += Quote(w) + " ";
    if (input) {
        const auto inFile = (scratch.empty() ? std::filesystem::temp_directory_path() : scratch) / "stdin.txt";
        std::ofstream(inFile) << *input;
        command += "< " + Quote(inFile.string()) + " ";
    }
    command += "2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

// A private folder removed at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qv-part-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) m_path = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    std::vector<std::uint8_t> bytes(ec ? 0 : size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A fixture copied (and unpacked, for .gz and .xz) into dir; empty on failure.
inline std::filesystem::path Unpack(const std::filesystem::path& source, const std::filesystem::path& dir) {
    auto target = dir / source.filename();
    const auto ext = source.extension();
    if (ext == ".gz") {
        target.replace_extension();
        gzFile in = ::gzopen(source.c_str(), "rb");
        if (!in) return {};
        std::ofstream out(target, std::ios::binary);
        char buffer[65536];
        int n;
        while ((n = ::gzread(in, buffer, sizeof buffer)) > 0) out.write(buffer, n);
        ::gzclose(in);
        if (n < 0) return {};
    } else if (ext == ".xz") {
        target.replace_extension();
        const std::string command = "xz -dc " + Quote(source.string()) + " > " + Quote(target.string());
        if (std::system(command.c_str()) != 0) return {};
    } else {
        std::filesystem::copy_file(source, target);
    }
    return target;
}

struct ToolPartition {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::string type;  // "83", "5" for MBR; the type GUID for GPT
};

struct ToolTable {
    std::string label;  // "dos", "gpt", ...; empty when sfdisk found none
    std::vector<ToolPartition> partitions;
};

// What `sfdisk -J` says about an image.
inline std::optional<ToolTable> SfdiskTable(const std::filesystem::path& image) {
    const std::string sfdisk = FindTool("sfdisk");
    if (sfdisk.empty()) return std::nullopt;
    ToolTable table;
    const auto json = Run({sfdisk, "-J", image.string()});
    if (!json) return table;  // no table it recognises
    std::smatch m;
    if (std::regex_search(*json, m, std::regex("\"label\":\\s*\"([^\"]+)\""))) table.label = m[1];
    const std::regex part("\"start\":\\s*(\\d+),\\s*\"size\":\\s*(\\d+),\\s*\"type\":\\s*\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(json->begin(), json->end(), part); it != std::sregex_iterator(); ++it)
        table.partitions.push_back({std::stoull((*it)[1]), std::stoull((*it)[2]), (*it)[3]});
    return table;
}

// Makes `image` a 128 MiB sparse disk partitioned by an sgdisk argument
// script (gpt) or an sfdisk input script (MBR), and answers the data
// partitions sfdisk then reports (extended containers left out); nullopt
// when a tool fails.
inline std::optional<std::vector<ToolPartition>> MakePartitionedImage(const std::filesystem::path& image, bool gpt,
                                                                     const std::string& script,
                                                                     const std::filesystem::path& workDir) {
    std::filesystem::remove(image);
    std::ofstream(image, std::ios::binary).close();
    std::filesystem::resize_file(image, 128ull << 20);
    if (gpt) {
        std::vector<std::string> words = {FindTool("sgdisk")};
        std::istringstream args(script);
        for (std::string w; args >> w;) words.push_back(w);
        words.push_back(image.string());
        if (!Run(words)) return std::nullopt;
    } else if (!Run({FindTool("sfdisk"), "--no-reread", "--no-tell-kernel", image.string()}, &script, workDir)) {
        return std::nullopt;
    }
    const auto table = SfdiskTable(image);
    if (!table) return std::nullopt;
    std::vector<ToolPartition> partitions;
    for (const auto& p : table->partitions)
        if (p.type != "f" && p.type != "5") partitions.push_back(p);
    return partitions;
}

// Makes `volume` a file of `sectors` 512-byte sectors, formats it with the
// `mkfs` words (the volume's path appended) and copies it into `image` from
// sector `startSector` on; false when a tool fails.
inline bool WriteFormattedVolume(const std::filesystem::path& volume, std::uint64_t sectors,
                                 std::vector<std::string> mkfs, const std::filesystem::path& image,
                                 std::uint64_t startSector) {
    std::filesystem::remove(volume);
    std::ofstream(volume, std::ios::binary).close();
    std::filesystem::resize_file(volume, sectors * 512);
    mkfs[0] = FindTool(mkfs[0]);
    mkfs.push_back(volume.string());
    if (!Run(mkfs)) return false;
    return std::system(("dd if=" + Quote(volume.string()) + " of=" + Quote(image.string()) +
                        " bs=512 seek=" + std::to_string(startSector) + " conv=notrunc status=none")
                           .c_str()) == 0;
}

}  // namespace fixture
