/*
 * Turns each analyser's gate into a 256-bit set; the stored pointers are valid only while the list
 * keeps its analysers.
 */
#include "carving/registry/SlowPathGates.h"

void SlowPathGates::Build(const std::vector<std::unique_ptr<IRawFileAnalyser>>& analysers) {
    entries_.clear();
    for (const auto& analyser : analysers) {
        Entry e;
        e.analyser = analyser.get();
        const MatchGate gate = analyser->Gate();
        e.offset = gate.offset;
        // An empty gate lets every byte value through.
        if (gate.bytes.empty()) e.bytes.fill(~std::uint64_t{0});
        for (const char c : gate.bytes) {
            const auto b = static_cast<std::uint8_t>(c);
            // Byte 0x42 sets bit 2 of word 1.
            e.bytes[b >> 6] |= std::uint64_t{1} << (b & 63);
        }
        entries_.push_back(e);
    }
}
