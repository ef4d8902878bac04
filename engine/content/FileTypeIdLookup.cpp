#include "engine/content/FileTypeIdLookup.h"

#include <atomic>

namespace {

std::atomic<FileTypeIdFromNameW> g_wide{nullptr};
std::atomic<FileTypeIdFromNameA> g_narrow{nullptr};

}  // namespace

void SetFileTypeIdLookup(FileTypeIdFromNameW wide, FileTypeIdFromNameA narrow) {
    g_wide = wide;
    g_narrow = narrow;
}

int LookUpFileTypeIdW(const char16_t* name, int length) {
    const FileTypeIdFromNameW f = g_wide;
    return f && name && length > 0 ? f(name, length) & 0xFFFF : 0;
}

int LookUpFileTypeIdA(const char* name, int length) {
    const FileTypeIdFromNameA f = g_narrow;
    return f && name && length > 0 ? f(name, length) & 0xFFFF : 0;
}
