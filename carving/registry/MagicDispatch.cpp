#include "carving/registry/MagicDispatch.h"

#include <algorithm>

namespace {

bool KeyBefore(const auto& e, std::uint32_t key) { return e.key < key; }

}  // namespace

void MagicDispatch::Insert(std::uint32_t key, std::unique_ptr<IRawFileAnalyser> analyser) {
    if (!analyser) return;
    IRawFileAnalyser* raw = analyser.get();
    if (!map_.emplace(key, std::move(analyser)).second) return;
    // Each bucket in key order: a first byte that starts many keys (the JPEG's
    // FF, also the byte of erased flash) costs a binary search, not a walk.
    auto& bucket = byFirstByte_[key & 0xFF];
    bucket.insert(std::lower_bound(bucket.begin(), bucket.end(), key, KeyBefore<Entry>), {key, raw});
}

void MagicDispatch::Clear() {
    for (auto& bucket : byFirstByte_) bucket.clear();
    map_.clear();
}

IRawFileAnalyser* MagicDispatch::Find(SectorView sector) const {
    if (sector.size() < 4) return nullptr;
    const std::vector<Entry>& bucket = byFirstByte_[sector[0]];
    if (bucket.empty()) return nullptr;
    const std::uint32_t key = std::uint32_t{sector[0]} | std::uint32_t{sector[1]} << 8 |
                              std::uint32_t{sector[2]} << 16 | std::uint32_t{sector[3]} << 24;
    const auto it = std::lower_bound(bucket.begin(), bucket.end(), key, KeyBefore<Entry>);
    return it != bucket.end() && it->key == key ? it->analyser : nullptr;
}
