// A PDF's page tree as its objects' text gives it: the trailer's /Root a
// dictionary whose /Pages leads to nodes that are /Pages with /Kids or a
// /Page, each reached once, a page's /Contents streams. A reference to an
// object the tables do not hold, or of another kind, is damage: in the
// referring object or in the one referred to, whichever comes first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "carving/check/PdfValue.h"

// What the page tree needs of one object, read where its newest table places it.
struct PdfNode {
    std::int64_t at = 0;
    bool read = false;  // its text too long to read: the tree is not followed through it
    bool dictionary = false;
    bool array = false;
    bool stream = false;
    PdfType type = PdfType::kNone;
    std::optional<PdfReference> pages;
    bool hasKids = false;
    std::vector<PdfReference> kids;
    std::vector<PdfReference> contents;
    bool strayItems = false;  // its /Kids or /Contents holds more than references
};

struct PdfNodeKey {
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
    bool operator==(const PdfNodeKey&) const = default;
};
struct PdfNodeKeyHash {
    std::size_t operator()(const PdfNodeKey& k) const { return std::hash<std::uint64_t>{}(k.number * 31 + k.generation); }
};
using PdfNodes = std::unordered_map<PdfNodeKey, PdfNode, PdfNodeKeyHash>;

// The node of an object read at `at`; the value's lists are taken.
PdfNode PdfNodeOf(PdfValue&& value, std::int64_t at, bool stream);

// Where the page tree from `root` (referred to by the trailer at
// `trailer`) stops holding: nothing when it holds.
std::optional<std::int64_t> PdfPageTreeFault(const PdfNodes& nodes, const std::optional<PdfReference>& root,
                                             std::int64_t trailer);
