#include "carving/check/PdfCheck.h"

#include <algorithm>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "carving/check/PdfObject.h"
#include "carving/check/PdfPageTree.h"
#include "carving/check/PdfStream.h"
#include "carving/check/PdfTokens.h"

namespace {

constexpr const char* kPdf = "PDF";
// Revisions followed: far more incremental updates than any real file is
// saved with, and a bound on a forged chain's work. A longer chain is not
// checked: readers follow it, so it is no damage.
constexpr std::size_t kMostSections = 10000;
constexpr std::size_t kTrailerBytes = 4096;
// The entries the tables may list: what the check holds of each object (its
// entry, and its place in file order) stays within the memory a check may
// hold, with room for the page tree's references. More are not checked.
constexpr std::size_t kMostEntries = CheckedBytes::kMostMemory / (2 * sizeof(PdfEntry) + sizeof(std::uint32_t));
static_assert(kMostEntries <= PdfObjects::kMostEntries);
// What the check holds per entry beside the entries once it has made its
// objects from the tables (a node and a reference each, their file order
// and its sort's buffer), per entry again while it sorts entries not listed
// by number, and per table it has read.
constexpr std::uint64_t kObjectsBytesPerEntry = 2 + 16 + 2 * sizeof(std::uint32_t);
constexpr std::uint64_t kSortBytesPerEntry = sizeof(PdfEntry);
constexpr std::uint64_t kSeenBytes = 32;

using Entry = PdfEntry;

std::string_view TextOf(const platform::ByteReader& r) {
    return {reinterpret_cast<const char*>(r.bytes().data()), r.size()};
}

// The bytes from `at` on, at most `most`, fewer at the file's end.
std::optional<platform::ByteReader> Upto(CheckedBytes& bytes, std::int64_t at, std::size_t most) {
    if (at < 0 || at >= bytes.Size()) return bytes.At(at, 1);
    return bytes.At(at, static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(most), bytes.Size() - at)));
}

// The last place of `text` in the file, searched from its end back.
std::optional<std::int64_t> FindLast(CheckedBytes& bytes, std::string_view text) {
    std::int64_t end = bytes.Size();
    while (end >= static_cast<std::int64_t>(text.size())) {
        const std::int64_t start = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(CheckedBytes::kWindow));
        const auto r = bytes.At(start, static_cast<std::size_t>(end - start));
        if (!r) return std::nullopt;
        const std::size_t at = TextOf(*r).rfind(text);
        if (at != std::string_view::npos) return start + static_cast<std::int64_t>(at);
        if (start == 0) break;
        end = start + static_cast<std::int64_t>(text.size()) - 1;
    }
    return std::nullopt;
}

// Whether "number generation obj" starts at `at`, any number; the object's
// header text after "obj" in `rest`.
bool ObjectAt(CheckedBytes& bytes, std::uint64_t at, std::string_view& rest) {
    const auto r = Upto(bytes, static_cast<std::int64_t>(at), kTrailerBytes);
    if (!r) return false;
    std::size_t p = 0;
    const auto number = PdfNumber(*r, p);
    if (!number || !r->U8(p) || !IsPdfSpace(*r->U8(p))) return false;
    p = SkipPdfSpace(*r, p);
    const auto generation = PdfNumber(*r, p);
    if (!generation) return false;
    p = SkipPdfSpace(*r, p);
    if (!PdfKeyword(*r, p, "obj")) return false;
    rest = TextOf(*r).substr(p);
    return true;
}

struct Section {
    bool ok = false;
    std::int64_t brokenAt = -1;  // not ok: where its text stops reading (-1: the section's place)
    bool stream = false;  // a cross-reference stream: its entries not read
    std::optional<std::uint64_t> prev;
    std::optional<std::uint64_t> streamAlso;  // /XRefStm of a hybrid file
    bool encrypted = false;                     // its streams are encrypted
    std::optional<PdfReference> root;           // the trailer's /Root
    std::vector<PdfReference> references;       // every object the trailer refers to
    std::int64_t trailerAt = -1;
    std::uint64_t size = 0;     // the trailer's /Size
    std::uint64_t highest = 0;  // the highest object number its table lists, in use or free
    // Faults readers pass over: an entry in use at offset 0 (taken as free),
    // a /Size below an object number its table lists in use.
    bool readThrough = false;
    bool tooMany = false;  // more entries than the check holds
};

// Whether a table entry's separators stand where its 20 bytes place them:
// a space after the offset and the generation, two bytes of line end.
bool EntryGaps(const platform::ByteReader& e) {
    const auto end = [&](std::size_t i) {
        const auto c = e.U8(i);
        return c && (*c == ' ' || *c == '\r' || *c == '\n');
    };
    return e.U8(10) == std::uint8_t{' '} && e.U8(16) == std::uint8_t{' '} && end(18) && end(19);
}

// The classic table at `at` ("xref" already seen at `p` of the view): its
// entries collected (their room counted in `held` before it is made), its
// trailer's links.
Section ReadTable(CheckedBytes& bytes, std::int64_t at, std::vector<Entry>& entries, CheckMemory::Counted& held) {
    Section section;
    const std::size_t first = entries.size();
    std::int64_t p = at + 4;
    while (true) {
        const auto r = Upto(bytes, p, 64);
        if (!r) return section;
        std::size_t q = SkipPdfSpace(*r, 0);
        if (PdfKeyword(*r, q, "trailer")) {
            p += static_cast<std::int64_t>(q);
            break;
        }
        const auto first = PdfNumber(*r, q);
        q = SkipPdfSpace(*r, q);
        const auto count = PdfNumber(*r, q);
        if (!first || !count) return section;
        // The entries start after the line's end.
        while (r->U8(q) && (*r->U8(q) == ' ' || *r->U8(q) == '\t')) ++q;
        while (r->U8(q) && (*r->U8(q) == '\r' || *r->U8(q) == '\n')) ++q;
        p += static_cast<std::int64_t>(q);
        if (*count > static_cast<std::uint64_t>(bytes.Size() - p) / 20) return section;
        if (*count > kMostEntries - entries.size()) {
            section.tooMany = true;
            return section;
        }
        // Room for a large table at once; many small ones grow it as usual.
        // The room is counted on the check's memory before it is made, the
        // old list still counted beside it while the entries are moved.
        if (entries.size() + *count > entries.capacity()) {
            const std::size_t room = std::max<std::size_t>(entries.size() + *count, entries.capacity() * 3 / 2);
            if (!bytes.Hold(held, held.Bytes() + room * sizeof(Entry))) return section;
            entries.reserve(room);
        }
        for (std::uint64_t i = 0; i < *count; ++i, p += 20) {
            const auto e = bytes.At(p, 20);
            if (!e) return section;
            std::size_t f = 0;
            const auto offset = PdfNumber(*e, f);
            std::size_t g = 11;
            const auto generation = PdfNumber(*e, g);
            const auto kind = e->U8(17);
            if (f != 10 || g != 16 || !offset || !generation || !kind || (*kind != 'n' && *kind != 'f') ||
                !EntryGaps(*e))
                return section;
            // An entry in use at offset 0 would place its object on the
            // header: some writers mark free entries so, and readers take
            // them as free. A free entry is kept too: from its revision on,
            // its number refers to no object, whatever older tables list.
            if (*kind == 'n' && *offset == 0) section.readThrough = true;
            const bool inUse = *kind == 'n' && *offset != 0;
            entries.push_back({inUse ? *offset : Entry::kFree, *first + i, *generation});
            section.highest = std::max(section.highest, *first + i);
        }
    }
    // The trailer's dictionary, "startxref" after it.
    PdfObjectText trailer = ReadPdfTrailer(bytes, p);
    if (trailer.outcome == PdfObjectText::Outcome::kReadFault) return section;
    // Damage from the keyword on; a trailer too long to read is none a writer
    // makes. Its /Size should count every object its table numbers; some
    // writers give less, and readers go by the table.
    if (trailer.outcome != PdfObjectText::Outcome::kRead || !trailer.value.dictionary || !trailer.value.size) {
        section.brokenAt = p - 7;
        return section;
    }
    section.readThrough = section.readThrough ||
                          std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
                                      [&](const Entry& e) { return !e.Free() && e.number >= *trailer.value.size; });
    section.prev = trailer.value.prev;
    section.streamAlso = trailer.value.crossReferenceStream;
    section.encrypted = trailer.value.encrypted;
    section.root = trailer.value.root;
    section.references = std::move(trailer.value.references);
    section.trailerAt = p - 7;
    section.size = *trailer.value.size;
    section.ok = true;
    return section;
}

Section ReadSection(CheckedBytes& bytes, std::uint64_t at, std::vector<Entry>& entries, CheckMemory::Counted& held) {
    const auto r = Upto(bytes, static_cast<std::int64_t>(at), 8);
    if (!r) return {};
    std::size_t p = 0;
    if (PdfKeyword(*r, p, "xref")) return ReadTable(bytes, static_cast<std::int64_t>(at), entries, held);
    std::string_view rest;
    Section section;
    if (!ObjectAt(bytes, at, rest)) return section;
    rest = rest.substr(0, rest.find("stream"));
    if (rest.find("/XRef") == std::string_view::npos) return section;
    section.ok = true;
    section.stream = true;
    section.prev = PdfKeyNumber(rest, "/Prev");
    return section;
}


// The end of the file's last lines: past "%%EOF" and its end of line, `at`
// in the view `r` of the file from `from` on.
std::int64_t PastEndOfLine(const platform::ByteReader& r, std::size_t at, std::int64_t from) {
    while (const auto c = r.U8(at)) {
        if (*c != '\r' && *c != '\n' && *c != ' ' && *c != '\t') break;
        ++at;
    }
    return from + static_cast<std::int64_t>(at);
}

// The stream of `object`, its length read from its dictionary, or from the
// object that the dictionary refers to; not verified when that object is
// not in the tables or does not read (it is checked in its own turn).
PdfStreamCheck CheckStream(CheckedBytes& bytes, const PdfObjectText& object, const PdfObjects& objects,
                           bool encrypted) {
    std::optional<std::uint64_t> length = object.value.length;
    if (const auto& ref = object.value.lengthObject) {
        const auto found = objects.Find(*ref);
        if (!found || objects.EntryAt(*found).offset >= static_cast<std::uint64_t>(bytes.Size()))
            return {PdfStreamCheck::Outcome::kNotVerified};
        const PdfObjectText value =
            ReadPdfObject(bytes, static_cast<std::int64_t>(objects.EntryAt(*found).offset), *ref);
        if (value.outcome == PdfObjectText::Outcome::kReadFault) return {PdfStreamCheck::Outcome::kReadFault};
        if (value.outcome != PdfObjectText::Outcome::kRead || value.stream) return {PdfStreamCheck::Outcome::kNotVerified};
        length = value.value.integer;
    }
    // A stream without a length its reader can take: damage in its dictionary.
    if (!length) return {PdfStreamCheck::Outcome::kBroken, static_cast<std::int64_t>(object.value.lengthAt)};
    return CheckPdfStream(bytes, object, *length, encrypted);
}

}  // namespace

ContentCheckResult CheckPdf(CheckedBytes& bytes) {
    // The newest revision's startxref: the last one in the file.
    const auto startxref = FindLast(bytes, "startxref");
    if (!startxref) return ReadFailed(bytes, kPdf, bytes.Size());
    const auto tail = Upto(bytes, *startxref + 9, 64);
    if (!tail) return ReadFailed(bytes, kPdf, *startxref);
    std::size_t p = SkipPdfSpace(*tail, 0);
    const auto first = PdfNumber(*tail, p);
    p = SkipPdfSpace(*tail, p);
    if (!PdfKeyword(*tail, p, "%%EOF")) {
        // Cut in the last lines, or they are not what a PDF ends with.
        const bool cut = *startxref + 9 + static_cast<std::int64_t>(tail->size()) >= bytes.Size();
        return CheckedBroken(kPdf, cut ? bytes.Size() : *startxref);
    }
    const std::int64_t end = PastEndOfLine(*tail, p, *startxref + 9);
    if (!first || static_cast<std::int64_t>(*first) >= *startxref) return CheckedBroken(kPdf, *startxref);

    // Every revision's table, each once: a link back to a table already read is a loop.
    // What the check holds of them is counted on its memory.
    CheckMemory::Counted held(bytes.Memory());
    std::vector<Entry> entries;
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::uint64_t> todo{*first};
    bool streams = false;
    bool encrypted = false;
    bool readThrough = false;
    // The newest trailer that names the catalogue; the newest one's /Size,
    // one more than the highest object number any table lists.
    std::optional<PdfReference> root;
    std::int64_t trailerAt = -1;
    std::optional<Section> newestSection;
    std::uint64_t highest = 0;
    while (!todo.empty()) {
        const std::uint64_t at = todo.back();
        todo.pop_back();
        const auto clamped = static_cast<std::int64_t>(std::min<std::uint64_t>(at, bytes.Size()));
        if (!seen.insert(at).second || at >= static_cast<std::uint64_t>(*startxref)) return CheckedBroken(kPdf, clamped);
        if (seen.size() > kMostSections) return NotChecked(kPdf);
        const Section section = ReadSection(bytes, at, entries, held);
        if (bytes.GetFault() == CheckedBytes::Fault::kOverMemory ||
            !bytes.Hold(held, entries.capacity() * sizeof(Entry) + seen.size() * kSeenBytes))
            return ReadFailed(bytes, kPdf, clamped);
        if (section.tooMany) return NotCheckedForMemory(kPdf);
        if (!section.ok && section.brokenAt >= 0) return CheckedBroken(kPdf, section.brokenAt);
        if (!section.ok) return ReadFailed(bytes, kPdf, clamped);
        streams = streams || section.stream || section.streamAlso;
        encrypted = encrypted || section.encrypted;
        readThrough = readThrough || section.readThrough;
        if (!newestSection) newestSection = section;
        highest = std::max(highest, section.highest);
        if (!root && section.root) {
            root = section.root;
            trailerAt = section.trailerAt;
        }
        if (section.prev) todo.push_back(*section.prev);
        if (section.streamAlso) todo.push_back(*section.streamAlso);
        if (bytes.Stopped()) return NotChecked(kPdf);
    }
    // Where each object number's newest revision stands: a stream's length
    // may be given by another object. What they hold is counted before
    // they are made.
    const bool byNumber = std::is_sorted(entries.begin(), entries.end(),
                                         [](const Entry& a, const Entry& b) { return a.number < b.number; });
    if (!bytes.Hold(held, entries.capacity() * sizeof(Entry) +
                              entries.size() * (kObjectsBytesPerEntry + (byNumber ? 0 : kSortBytesPerEntry))))
        return ReadFailed(bytes, kPdf, *startxref);
    PdfObjects objects(std::move(entries));
    // In file order, so the reads go forward; an object listed by several
    // revisions is checked once.
    const std::vector<std::uint32_t> order = objects.FileOrder();
    const std::uint64_t orderBytes = order.capacity() * sizeof(std::uint32_t);
    if (!bytes.Hold(held, objects.Bytes() + orderBytes)) return ReadFailed(bytes, kPdf, *startxref);
    bool verified = !encrypted && !readThrough;
    // A reference to an object no table holds in use: readers take it as
    // null and read on, so the file is not whole, but no damage shows.
    const auto anyMissing = [&objects](const std::vector<PdfReference>& references) {
        return std::any_of(references.begin(), references.end(),
                           [&objects](const PdfReference& ref) { return !objects.Find(ref); });
    };
    for (const std::uint32_t i : order) {
        const Entry& e = objects.EntryAt(i);
        const auto at = static_cast<std::int64_t>(std::min<std::uint64_t>(e.offset, bytes.Size()));
        if (e.offset >= static_cast<std::uint64_t>(*startxref)) return ReadFailed(bytes, kPdf, at);
        PdfObjectText object = ReadPdfObject(bytes, at, {e.number, e.generation});
        switch (object.outcome) {
            case PdfObjectText::Outcome::kRead: break;
            case PdfObjectText::Outcome::kBroken: return CheckedBroken(kPdf, object.at);
            case PdfObjectText::Outcome::kLong:
                verified = false;
                if (objects.Newest(i)) objects.NoteLong(i);
                continue;
            case PdfObjectText::Outcome::kReadFault: return ReadFailed(bytes, kPdf, at);
        }
        if (object.stream) {
            switch (const PdfStreamCheck stream = CheckStream(bytes, object, objects, encrypted); stream.outcome) {
                case PdfStreamCheck::Outcome::kVerified: break;
                case PdfStreamCheck::Outcome::kNotVerified: verified = false; break;
                case PdfStreamCheck::Outcome::kBroken: return CheckedBroken(kPdf, stream.at);
                case PdfStreamCheck::Outcome::kReadFault: return ReadFailed(bytes, kPdf, at);
            }
        }
        if (objects.Newest(i)) {
            if (anyMissing(object.value.references)) verified = false;
            objects.NoteRead(i, std::move(object.value), object.stream);
        }
        // The page tree's references held count too.
        if (!bytes.Hold(held, objects.Bytes() + orderBytes)) return ReadFailed(bytes, kPdf, at);
        if (bytes.Stopped()) return NotChecked(kPdf);
    }
    // Objects in compressed streams are not read: the tree cannot be followed.
    if (streams) return NotChecked(kPdf);
    // A /Size past every object listed counts objects no table holds; one
    // short of them is what some writers give, and readers pass over.
    if (newestSection->size > highest + 1) return CheckedBroken(kPdf, newestSection->trailerAt);
    if (newestSection->size < highest + 1) verified = false;
    if (anyMissing(newestSection->references)) verified = false;
    if (const auto fault = objects.PageTreeFault(root, trailerAt)) return CheckedBroken(kPdf, *fault);
    return verified ? CheckedWhole(kPdf, end) : CheckedStructure(kPdf, end);
}
