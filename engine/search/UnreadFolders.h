// The folders a quick search could not read, whole or in part: the files they
// held may be missing from what it found.
#pragma once

#include <cstdint>

struct UnreadFolders {
    std::int64_t count = 0;
    bool root = false;  // the root folder (of a volume) is one of them

    // Adds another search's folders: a root among either is among both.
    UnreadFolders& operator+=(const UnreadFolders& other) {
        count += other.count;
        root = root || other.root;
        return *this;
    }
};
