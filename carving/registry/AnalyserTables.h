// The fixed tables of the analyser registry: the magic keys (a sector's first
// four bytes as a little-endian number) with their analyser classes, the
// slow-path analysers tried on sectors no key claims, by the type id under
// which each is made and in the order they are tried, and the order of the
// list of all analysers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <typeinfo>

#include "carving/analysers/IRawFileAnalyser.h"

using AnalyserMaker = std::unique_ptr<IRawFileAnalyser> (*)();

constexpr std::uint32_t MagicKey(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return std::uint32_t{b0} | std::uint32_t{b1} << 8 | std::uint32_t{b2} << 16 | std::uint32_t{b3} << 24;
}

struct MagicRow {
    std::uint32_t key;
    AnalyserMaker make;
    const std::type_info* analyserClass;  // what the row's analyser is, for the key check
};

struct SlowPathRow {
    int typeId;
    AnalyserMaker make;
};

// 91 rows, in table order: the JPEG's rows are its start of image followed by
// each marker a JPEG may open with.
std::span<const MagicRow> MagicRows();
// 16 rows, in the order they are tried.
std::span<const SlowPathRow> SlowPathRows();
// One maker for each of the 60 classes of the all-analyser list, in order.
std::span<const AnalyserMaker> AllAnalyserMakers();
