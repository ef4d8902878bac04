// A table of small samples for analysers whose header checks decide the
// match and the size: each sample's match (or its refusal), type id and
// size, checked the way the raw search runs the analyser.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"

namespace qvtest {

using AnalyserMaker = std::function<std::unique_ptr<IRawFileAnalyser>()>;
template <typename T>
AnalyserMaker Make() {
    return [] { return std::make_unique<T>(); };
}

struct HeaderCase {
    const char* name;
    std::vector<std::uint8_t> sample;
    AnalyserMaker make;
    int type;  // -1: no match
    std::int64_t size;
};

// Checks each case.
void ExpectHeaderCases(std::span<const HeaderCase> cases);

}  // namespace qvtest
