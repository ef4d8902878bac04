// Two's-complement wrapping sums: values read from damaged disks and files can
// be anything, and their arithmetic must stay defined.
#pragma once

#include <type_traits>

template <typename T>
T WrapAdd(T a, T b) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
}

template <typename T>
T WrapSub(T a, T b) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
}
