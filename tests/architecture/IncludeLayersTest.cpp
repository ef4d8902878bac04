// The library folders form layers, lowest first: platform, storage, engine,
// fs (fs/ntfs and fs/fat side by side), carving, app, browser, wizard. A
// file may include headers of its own layer and the layers below, never one
// above nor a sibling's; tools/, bench/, fuzz/ and tests/ stand outside the
// order and include what they need, but no library includes them. The
// platform's window layer (platform/ui, on Qt) is for app and above only, so
// the layers below the user interface still build without Qt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
    const char* folder;  // below the source root, '/'-separated
    int rank;            // its place in the order
    int reach;           // the highest rank it may include besides its own folder
};

// Longest prefix first, so platform/ui and fs/ntfs win over their parents.
// The window layer is platform code (it reaches only platform/os) that only
// app and above may use.
constexpr Layer kLayers[] = {
    {"platform/ui", 5, 0}, {"platform", 0, 0}, {"storage", 1, 1}, {"engine", 2, 2}, {"fs/ntfs", 3, 3},
    {"fs/fat", 3, 3},      {"fs", 3, 3},       {"carving", 4, 4}, {"app", 6, 6},    {"browser", 7, 7},
    {"wizard", 8, 8},
};

constexpr const char* kOutside[] = {"tools", "bench", "fuzz", "tests"};

bool Below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::optional<Layer> LayerOf(const std::string& path) {
    for (const Layer& layer : kLayers)
        if (Below(path, layer.folder)) return layer;
    return std::nullopt;
}

bool Outside(const std::string& path) {
    for (const char* folder : kOutside)
        if (Below(path, folder)) return true;
    return false;
}

// Why `from` may not include `to` (both relative to the source root), or
// nothing when it may.
std::optional<std::string> Violation(const std::string& from, const std::string& to) {
    const std::optional<Layer> source = LayerOf(from);
    if (!source) return std::nullopt;  // outside the order
    if (Outside(to)) return std::string("a library includes ") + to.substr(0, to.find('/')) + "/";
    const std::optional<Layer> target = LayerOf(to);
    if (!target) return std::nullopt;
    if (std::string(target->folder) == source->folder) return std::nullopt;
    if (target->rank > source->reach) return std::string(source->folder) + " includes the higher layer " + target->folder;
    // The file systems' folders stand side by side; their parent is shared.
    if (target->rank == source->rank && std::string(target->folder) != "fs" && std::string(source->folder) != "fs")
        return std::string(source->folder) + " includes its sibling " + target->folder;
    return std::nullopt;
}

TEST(IncludeLayers, RuleAllowsOnlyDownwardIncludes) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"engine/CFileNode.cpp", "storage/IStorageDevice.h", true},
        {"engine/CFileNode.cpp", "engine/CFileNode.h", true},
        {"storage/Disk.cpp", "engine/CFileNode.h", false},
        {"platform/os/Log.cpp", "storage/IStorageDevice.h", false},
        {"fs/ntfs/NtfsRecord.cpp", "fs/fat/CFATDBR.h", false},
        {"fs/fat/CFATDBR.cpp", "fs/ntfs/NtfsRecord.h", false},
        {"fs/fat/FatTable.cpp", "fs/FsCommon.h", true},
        {"fs/FsCommon.cpp", "fs/fat/FatTable.h", true},
        {"carving/Jpeg.cpp", "fs/ntfs/NtfsRecord.h", true},
        {"fs/ntfs/NtfsRecord.cpp", "carving/Jpeg.h", false},
        {"app/Scan.cpp", "browser/View.h", false},
        {"browser/View.cpp", "wizard/Page.h", false},
        {"wizard/Page.cpp", "platform/ui/Canvas.h", true},
        {"platform/ui/Canvas.cpp", "platform/os/Log.h", true},
        {"platform/os/Log.cpp", "platform/ui/Canvas.h", false},
        {"engine/Scan.cpp", "platform/ui/Canvas.h", false},
        {"app/Scan.cpp", "platform/ui/Canvas.h", true},
        {"platform/ui/Canvas.cpp", "app/Scan.h", false},
        {"platform/ui/Canvas.cpp", "storage/IStorageDevice.h", false},
        {"carving/Jpeg.cpp", "platform/ui/Canvas.h", false},
        {"engine/Scan.cpp", "tests/support/Tool.h", false},
        {"engine/Scan.cpp", "tools/qvscan/Sha256.h", false},
        {"tools/qvscan/Main.cpp", "wizard/Page.h", true},
        {"tests/engine/ScanTest.cpp", "wizard/Page.h", true},
        {"bench/recover.cpp", "app/Scan.h", true},
        {"main.cpp", "wizard/Page.h", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!Violation(c.from, c.to).has_value(), c.allowed) << c.from << " -> " << c.to;
}

// The included file relative to the source root: beside the including file
// first, then from the root (the include path the build gives); nothing for
// a header from outside the tree.
std::optional<std::string> Resolve(const fs::path& root, const fs::path& includer, const std::string& name) {
    for (const fs::path& base : {includer.parent_path(), root}) {
        std::error_code ec;
        const fs::path candidate = fs::weakly_canonical(base / name, ec);
        if (!ec && fs::is_regular_file(candidate, ec)) {
            const fs::path relative = candidate.lexically_relative(root);
            if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
        }
    }
    return std::nullopt;
}

TEST(IncludeLayers, EveryLibraryIncludePointsDown) {
    const fs::path root = fs::weakly_canonical(QV_SOURCE_DIR);
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<std::string> faults;
    std::size_t files = 0;
    for (const Layer& layer : kLayers) {
        const fs::path folder = root / layer.folder;
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".c" && ext != ".inc"))
                continue;
            const std::string from = entry.path().lexically_relative(root).generic_string();
            // Nested layers are walked from their parent too; each file once.
            if (std::string(LayerOf(from)->folder) != layer.folder) continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const std::optional<std::string> to = Resolve(root, entry.path(), m[1]);
                if (!to) continue;
                if (const auto why = Violation(from, *to))
                    faults.push_back(from + ":" + std::to_string(number) + ": #include \"" + m[1].str() + "\": " + *why);
            }
        }
    }
    EXPECT_GT(files, 0u) << "no library sources found below " << root;
    std::string report;
    for (const auto& f : faults) report += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " includes point up or sideways:\n" << report;
}

}  // namespace
