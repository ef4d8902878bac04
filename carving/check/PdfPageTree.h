// A PDF's objects as its tables place them, and its page tree as their text
// gives it: the trailer's /Root a dictionary whose /Pages leads to nodes
// that are /Pages with /Kids or a /Page, each reached once, a page's
// /Contents streams. A reference to an object the tables do not hold (or
// whose newest entry is free), or of another kind, is damage: in the
// referring object or in the one referred to, whichever comes first.
//
// A file may hold millions of objects, so each is kept small: its table
// entry, a few bits of what it is, and only the references the tree
// follows (a catalogue's /Pages, a node's /Kids, a page's /Contents), all in
// flat lists. Bytes() tells what it holds, for the check's memory bound.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "carving/check/PdfValue.h"

// One entry of a cross-reference table: where its object is, or, with the
// offset kFree, that the object number is free from that revision on.
struct PdfEntry {
    static constexpr std::uint64_t kFree = UINT64_MAX;
    std::uint64_t offset = 0;
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
    bool Free() const { return offset == kFree; }
    bool operator==(const PdfEntry&) const = default;
};

class PdfObjects {
public:
    // The most entries it takes.
    static constexpr std::size_t kMostEntries = std::size_t{1} << 30;

    // The entries of every revision, the newest revision's first; at most kMostEntries.
    explicit PdfObjects(std::vector<PdfEntry> entries);

    std::size_t Count() const { return entries_.size(); }
    const PdfEntry& EntryAt(std::size_t i) const { return entries_[i]; }
    // Whether entry `i` is its object number's newest one (the one readers take).
    bool Newest(std::size_t i) const { return i == 0 || entries_[i - 1].number != entries_[i].number; }
    // The newest entry of the object `ref` names, when it is in use and its
    // generation is the one named.
    std::optional<std::size_t> Find(const PdfReference& ref) const;
    // The entries in use in file order, each place and object once.
    std::vector<std::uint32_t> FileOrder() const;

    // What the newest entry `i`'s object read as; the value's lists are taken.
    void NoteRead(std::size_t i, PdfValue&& value, bool stream);
    // Its text too long to read: the tree is not followed through it.
    void NoteLong(std::size_t i) { nodes_[i].read = false; }

    // Where the page tree from `root` (referred to by the trailer at
    // `trailer`) stops holding: nothing when it holds.
    std::optional<std::int64_t> PageTreeFault(const std::optional<PdfReference>& root, std::int64_t trailer);

    // The bytes held.
    std::uint64_t Bytes() const;

private:
    struct Node {
        bool read : 1 = true;
        bool dictionary : 1 = false;
        bool array : 1 = false;
        bool stream : 1 = false;
        bool hasKids : 1 = false;
        bool strayItems : 1 = false;  // its /Kids or /Contents holds more than references
        PdfType type = PdfType::kNone;
    };
    enum class Link : std::uint8_t { kPages, kKid, kContent };
    // One reference, in 16 bytes: a generation past 32 bits is kept as all
    // ones, which no table entry has (theirs have five digits).
    struct Item {
        std::uint64_t number = 0;
        std::uint32_t generation = 0;
        std::uint32_t ownerLink = 0;  // the entry of the object that refers, times 4, and the link
        std::size_t Owner() const { return ownerLink >> 2; }
        Link Kind() const { return static_cast<Link>(ownerLink & 3); }
        PdfReference Ref() const { return {number, generation}; }
    };
    void Add(std::size_t owner, Link link, const PdfReference& ref);
    // The references entry `owner` makes of kind `link`.
    template <typename F>
    void ForEachLink(std::size_t owner, Link link, F&& f) const;

    std::vector<PdfEntry> entries_;  // by number, the newest first of each
    std::vector<Node> nodes_;        // beside entries_
    std::vector<Item> items_;        // by owner and link once PageTreeFault sorts them
};
