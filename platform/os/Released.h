// Owners of objects that are given back through their own Release (the
// interfaces whose objects end that way rather than by delete).
#pragma once

#include <memory>

namespace platform {

struct ReleaseDeleter {
    template <class T>
    void operator()(T* p) const {
        if (p) p->Release();
    }
};

template <class T>
using ReleasedPtr = std::unique_ptr<T, ReleaseDeleter>;

}  // namespace platform
