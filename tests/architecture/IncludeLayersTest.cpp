// The library folders form layers, lowest first: platform, storage, engine,
// fs (fs/ntfs and fs/fat side by side), carving, app, browser, wizard. A
// file may include headers of its own layer and the layers below, never one
// above nor a sibling's; tools/, bench/, fuzz/ and tests/ stand outside the
// order and include what they need, but no library includes them. The
// platform's window layer (platform/ui, on Qt) is for app and above only, so
// the layers below the user interface still build without Qt.
//
// Inside the browser the sub-folders form an order of their own, lowest
// first: model, search, cache, views, lists, bars, preview, control. A
// browser file may include its own sub-folder and those below it; the data
// model includes nothing of the browser above it. Every sub-folder of the
// browser has its place in that order.
//
// A format's analyser is the carving's own: the layers above read a format's
// records through a layout kept below the carving (engine/content), never
// through an analyser's headers.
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

// The browser's sub-folders, lowest first; the index is the rank.
constexpr const char* kBrowserOrder[] = {"model", "search", "cache", "views", "lists", "bars", "preview", "control"};

// The browser sub-folder a path lies in ("browser/views/X.h" -> "views"), or
// nothing outside the browser's sub-folders.
std::optional<std::string> BrowserFolderOf(const std::string& path) {
    const std::string browser = "browser/";
    if (path.compare(0, browser.size(), browser) != 0) return std::nullopt;
    const std::size_t slash = path.find('/', browser.size());
    if (slash == std::string::npos) return std::nullopt;
    return path.substr(browser.size(), slash - browser.size());
}

std::optional<int> BrowserRank(const std::string& folder) {
    for (int rank = 0; rank < static_cast<int>(std::size(kBrowserOrder)); ++rank)
        if (folder == kBrowserOrder[rank]) return rank;
    return std::nullopt;
}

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
    // Inside the browser, a sub-folder includes only those below it.
    const std::optional<std::string> fromFolder = BrowserFolderOf(from);
    const std::optional<std::string> toFolder = BrowserFolderOf(to);
    if (fromFolder && toFolder && *fromFolder != *toFolder) {
        const std::optional<int> fromRank = BrowserRank(*fromFolder);
        const std::optional<int> toRank = BrowserRank(*toFolder);
        if (!fromRank) return "browser/" + *fromFolder + " has no place in the browser's order";
        if (!toRank) return "browser/" + *toFolder + " has no place in the browser's order";
        if (*toRank > *fromRank) return "browser/" + *fromFolder + " includes the higher browser/" + *toFolder;
    }
    if (std::string(target->folder) == source->folder) return std::nullopt;
    if (Below(to, "carving/analysers") && !Below(from, "carving"))
        return std::string(source->folder) + " reads a format through a carving analyser's header";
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
        {"browser/views/Tree.cpp", "browser/model/Node.h", true},
        {"browser/model/Node.cpp", "browser/views/Tree.h", false},
        {"browser/model/Node.cpp", "browser/cache/Rows.h", false},
        {"browser/cache/Rows.cpp", "browser/preview/Temp.h", false},
        {"browser/preview/Pane.cpp", "browser/cache/Rows.h", true},
        {"browser/control/Front.cpp", "browser/preview/Pane.h", true},
        {"browser/views/Tree.cpp", "browser/control/Front.h", false},
        {"browser/model/Node.cpp", "browser/model/Lock.h", true},
        {"browser/model/Node.cpp", "app/Scan.h", true},
        {"browser/unplaced/X.cpp", "browser/model/Node.h", false},
        {"browser/model/Node.cpp", "browser/unplaced/X.h", false},
        {"wizard/Page.cpp", "browser/control/Front.h", true},
        {"browser/preview/Zip.cpp", "carving/analysers/archive/ZipRecord.h", false},
        {"browser/preview/Zip.cpp", "engine/content/ZipLayout.h", true},
        {"browser/preview/Zip.cpp", "carving/registry/Types.h", true},
        {"carving/registry/Types.cpp", "carving/analysers/archive/ZipRecord.h", true},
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

// The include check meets a browser sub-folder that the order leaves out
// only once it includes, or is included by, another sub-folder; this names
// it as soon as it holds a file.
TEST(IncludeLayers, EveryBrowserFolderHasItsPlace) {
    const fs::path browser = fs::weakly_canonical(QV_SOURCE_DIR) / "browser";
    std::vector<std::string> unplaced;
    std::size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(browser)) {
        // An empty folder (left behind by a move) holds nothing to check.
        if (!entry.is_directory() || fs::is_empty(entry.path())) continue;
        ++folders;
        const std::string name = entry.path().filename().string();
        if (!BrowserRank(name)) unplaced.push_back(name);
    }
    EXPECT_GT(folders, 0u) << "no browser sub-folders below " << browser;
    std::string report;
    for (const auto& name : unplaced) report += " browser/" + name;
    EXPECT_TRUE(unplaced.empty()) << "without a place in the browser's order:" << report;
}

}  // namespace
