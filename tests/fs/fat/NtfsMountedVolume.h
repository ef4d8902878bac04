// An NTFS volume (512-byte sectors, 4 KiB clusters) made by mkntfs and
// filled through an ntfs-3g mount, made once per key and shared (read it,
// never change it). The fill writes and deletes files below the mount
// point it is given and answers whether it succeeded.
#pragma once

#include "tests/support/ImageMaker.h"
#include "tests/support/Tool.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace fat_test {

inline const qvtest::MadeImage& NtfsMountedVolume(const std::string& key, std::uint64_t bytes,
                                                  const std::function<bool(const std::filesystem::path& mnt)>& fill) {
    return qvtest::CachedImage(key, [&](const std::filesystem::path& file, const std::filesystem::path& work) {
        if (std::string missing = qvtest::MissingTools({"mkntfs", "ntfs-3g", "umount"}); !missing.empty())
            return missing;
        if (access("/dev/fuse", R_OK | W_OK) != 0) return std::string("no usable /dev/fuse for ntfs-3g");
        if (!qvtest::MakeSparseFile(file, bytes)) return std::string("cannot make the image file");
        if (!qvtest::RunTool({"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", file.string()}).Ok())
            return std::string("mkntfs failed");
        const std::filesystem::path mnt = work / "mnt";
        std::filesystem::create_directory(mnt);
        // Compression on: files in a compressed folder are stored compressed.
        if (!qvtest::RunTool({"ntfs-3g", "-o", "compression", file.string(), mnt.string()}).Ok())
            return std::string("ntfs-3g could not mount the image");
        const bool ok = fill(mnt);
        const bool unmounted = qvtest::RunTool({"umount", mnt.string()}).Ok();
        return ok && unmounted ? std::string() : std::string("filling the mounted volume failed");
    });
}

}  // namespace fat_test
