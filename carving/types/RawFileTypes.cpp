#include "carving/types/RawFileTypes.h"

#include <array>
#include <mutex>

namespace RawFileTypes {
namespace {

struct FixedRow {
    const char* shortName;
    const char* folderName;
};

constexpr FixedRow kFixed[kFixedCount] = {
#include "carving/types/RawFileTypeRows.inc"
};

constexpr std::size_t kShortNameBytes = 8;
constexpr int kUserCount = kRowCount - kFirstUserId;

// User rows are written by the signature analyser on the scan thread and read
// by whoever names a carved file; a lock keeps the two apart.
struct UserRows {
    std::mutex lock;
    std::array<std::string, kUserCount> names;
};

UserRows& Users() {
    static UserRows* rows = new UserRows;  // never destroyed: exit handlers may still ask
    return *rows;
}

}  // namespace

std::string ShortName(int id) {
    if (id >= 0 && id < kFixedCount) return kFixed[id].shortName;
    if (id < kFirstUserId || id >= kRowCount) return {};
    UserRows& u = Users();
    std::lock_guard guard(u.lock);
    return u.names[static_cast<std::size_t>(id - kFirstUserId)];
}

std::string FolderName(int id) { return id >= 0 && id < kFixedCount ? kFixed[id].folderName : std::string(); }

std::string FolderOrShortName(int id) {
    std::string folder = FolderName(id);
    return folder.empty() ? ShortName(id) : folder;
}

int FindOrAddUserType(std::string_view name) {
    name = name.substr(0, kShortNameBytes);
    if (name.empty()) return -1;
    UserRows& u = Users();
    std::lock_guard guard(u.lock);
    for (int i = 0; i < kUserCount; ++i) {
        std::string& row = u.names[static_cast<std::size_t>(i)];
        if (row.empty()) row = name;
        if (row == name) return kFirstUserId + i;
    }
    return -1;
}

}  // namespace RawFileTypes
