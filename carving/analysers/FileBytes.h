// Bounded reads of a carved file for the analysers' size walks: a sector
// window over the file with reads that hand out a checked reader only when
// the wanted bytes are all loaded, so a walk never reads past what the
// device gave, and a failed or short read is one answer (nothing).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "carving/toolkit/SectorWindow.h"
#include "platform/os/ByteReader.h"

class FileBytes {
public:
    FileBytes(IStorageDevice* device, std::int64_t startSector) : window_(device, startSector) {}

    // The bytes from `offset` to the end of the loaded data, when at least
    // `need` of them are there; nothing otherwise.
    std::optional<platform::ByteReader> At(std::uint64_t offset, std::size_t need) {
        const SectorView view = window_.GetSector(offset);
        if (view.size() < need || view.empty()) return std::nullopt;
        return platform::ByteReader(view);
    }
    std::optional<std::uint8_t> Byte(std::uint64_t offset) {
        const auto r = At(offset, 1);
        if (!r) return std::nullopt;
        return r->U8(0);
    }
    // Up to `count` bytes from `offset` on, gathered across loads; fewer when
    // the device ends or a read fails first.
    std::vector<std::uint8_t> Copy(std::uint64_t offset, std::size_t count) {
        std::vector<std::uint8_t> out;
        while (out.size() < count) {
            const SectorView view = window_.GetSector(offset + out.size());
            if (view.empty()) break;
            const std::size_t take = std::min(view.size(), count - out.size());
            out.insert(out.end(), view.begin(), view.begin() + static_cast<std::ptrdiff_t>(take));
        }
        return out;
    }
    std::uint32_t SectorSize() const { return window_.SectorSize(); }

private:
    SectorWindow window_;
};

// Whether the reader holds `text` (its bytes, without a terminating zero) at `offset`.
template <std::size_t N>
bool HasText(const platform::ByteReader& r, std::size_t offset, const char (&text)[N]) {
    const auto bytes = r.Span(offset, N - 1);
    if (!bytes) return false;
    for (std::size_t i = 0; i + 1 < N; ++i)
        if ((*bytes)[i] != static_cast<std::uint8_t>(text[i])) return false;
    return true;
}
