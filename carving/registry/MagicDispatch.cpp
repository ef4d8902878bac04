#include "carving/registry/MagicDispatch.h"

void MagicDispatch::Insert(std::uint32_t key, std::unique_ptr<IRawFileAnalyser> analyser) {
    if (!analyser) return;
    IRawFileAnalyser* raw = analyser.get();
    if (!map_.emplace(key, std::move(analyser)).second) return;
    byFirstByte_[key & 0xFF].push_back({key, raw});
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
    for (const Entry& e : bucket)
        if (e.key == key) return e.analyser;
    return nullptr;
}
