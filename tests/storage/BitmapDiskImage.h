// A sparse disk image holding one small bitmap, which the deep scan carves
// by its header and sizes by it: the least a deep scan lists.
#pragma once

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace storage_test {

inline constexpr std::uint64_t kBitmapImageSector = 64;  // where the bitmap lies

// A 32 x 32 bitmap of 24 bits a pixel.
inline std::vector<std::uint8_t> Bitmap() {
    constexpr std::uint32_t kSize = 54 + 32 * 32 * 3;
    std::vector<std::uint8_t> b(kSize, 0x5A);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, kSize);
    put32(6, 0);
    put32(10, 54);
    put32(14, 40);   // info header size
    put32(18, 32);   // width
    put32(22, 32);   // height
    put32(26, 1 | (24u << 16));  // planes, bits per pixel
    put32(30, 0);
    put32(34, kSize - 54);
    for (std::size_t i = 38; i < 54; ++i) b[i] = 0;
    return b;
}

// An image of `bytes` at dir/disk.img (sparse past the bitmap), with the
// bitmap at kBitmapImageSector; empty when it could not be made.
inline std::filesystem::path MakeBitmapImage(const qvtest::TempDir& dir, std::uint64_t bytes) {
    const auto path = dir / "disk.img";
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) return {};
    const auto bmp = Bitmap();
    const bool ok = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0 &&
                    ::pwrite(fd, bmp.data(), bmp.size(), static_cast<off_t>(kBitmapImageSector * 512)) ==
                        static_cast<ssize_t>(bmp.size());
    ::close(fd);
    return ok ? path : std::filesystem::path{};
}

}  // namespace storage_test
