/*
 * Turns a document into plain words and can hold a text in a temporary file. DocumentWords loads
 * the whole file into memory and chooses by its first bytes: a PDF goes to the PDF extractor, a
 * ZIP archive to OfficeWords, and anything else gives nullopt. OfficeWords walks the part table,
 * inflates the matching members under one shared budget and gathers their text in one string.
 * WordsFile owns its temporary file from construction to destruction.
 */
#include "browser/preview/DocumentText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <unistd.h>
#include <span>
#include <string_view>
#include <vector>

#include "browser/cache/CTempPathNameSingle.h"
#include "browser/preview/FilePageSource.h"
#include "browser/preview/MarkupText.h"
#include "browser/preview/PdfText.h"
#include "browser/preview/ZipMembers.h"
#include "engine/content/ZipLayout.h"

namespace FileSelCtrl {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kTextLimit = 4u << 20;
constexpr std::size_t kPartLimit = 32u << 20;
// What all the parts of one document may inflate to.
constexpr std::size_t kInflateBudget = 64u << 20;
constexpr std::size_t kMaxMembers = 20000;

// Opening at the end makes tellg give the size, so an oversized file is refused before memory is
// set aside for it. A short read gives nullopt, while an empty file gives an empty vector.
std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > FilePageSource::kMaxFileSize) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (in.gcount() != size) return std::nullopt;
    return bytes;
}

// Only a header at the start: a text that names the header is still text.
bool IsPdf(Bytes bytes) {
    static constexpr std::string_view kHeader = "%PDF-";
    return bytes.size() >= kHeader.size() &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()), kHeader.size()) == kHeader;
}

// The parts of an Office Open XML document that hold its words, and the
// element names in them.
struct OfficePart {
    std::string_view prefix;  // the member's name, or its start for numbered parts
    bool numbered;
    MarkupTextTags tags;
};

// The table order is the output order: body text, then footnotes, then endnotes, and slides before
// their notes.
constexpr std::array<OfficePart, 6> kOfficeParts{{
    {"word/document.xml", false, {"w:t", "w:p", "w:br"}},
    {"word/footnotes.xml", false, {"w:t", "w:p", "w:br"}},
    {"word/endnotes.xml", false, {"w:t", "w:p", "w:br"}},
    {"xl/sharedStrings.xml", false, {"t", "si", ""}},
    {"ppt/slides/slide", true, {"a:t", "a:p", "a:br"}},
    {"ppt/notesSlides/notesSlide", true, {"a:t", "a:p", "a:br"}},
}};

// For "ppt/slides/slide12.xml" the prefix takes 16 of 22 characters and ".xml" 4, which leaves
// "12". No numbered prefix ends in a piece of ".xml", so the two cannot overlap and the length
// cannot wrap.
bool Matches(const OfficePart& part, std::string_view name) {
    if (!part.numbered) return name == part.prefix;
    if (!name.starts_with(part.prefix) || !name.ends_with(".xml")) return false;
    const std::string_view number = name.substr(part.prefix.size(), name.size() - part.prefix.size() - 4);
    return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

// The number of a numbered part ("slide12.xml"), so that slides come in order.
std::size_t PartNumber(const OfficePart& part, std::string_view name) {
    std::size_t n = 0;
    // Relies on Matches having let only digits through. The cap keeps a long run of digits from
    // wrapping a 64-bit size_t; numbers beyond it compare equal.
    for (const char c : name.substr(part.prefix.size(), name.size() - part.prefix.size() - 4))
        n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(c - '0'), 1u << 30);
    return n;
}

std::optional<std::string> OfficeWords(Bytes bytes) {
    const std::vector<ZipMember> members = ListZipMembers(bytes, kMaxMembers);
    bool office = false;
    std::string text;
    std::size_t budget = kInflateBudget;
    for (const OfficePart& part : kOfficeParts) {
        std::vector<const ZipMember*> found;
        for (const ZipMember& member : members)
            if (Matches(part, member.name)) found.push_back(&member);
        // By name alone "slide10.xml" would come before "slide2.xml". Equal numbers, as in
        // "slide1.xml" and "slide01.xml", keep their order in the member list.
        if (part.numbered)
            std::stable_sort(found.begin(), found.end(), [&](const ZipMember* a, const ZipMember* b) {
                return PartNumber(part, a->name) < PartNumber(part, b->name);
            });
        for (const ZipMember* member : found) {
            // Set before anything is read, so an Office document whose parts all fail still
            // returns an empty text and not nullopt.
            office = true;
            if (text.size() >= kTextLimit || budget == 0) break;
            // With 40 MiB already used, the next part may inflate to 24 MiB, not 32. A part that
            // fails is skipped and costs no budget.
            const std::optional<std::string> xml = ReadZipMember(bytes, *member, std::min(kPartLimit, budget));
            if (!xml) continue;
            budget -= std::min(budget, xml->size());
            AppendMarkupText(*xml, part.tags, text, kTextLimit);
            // Keeps the last word of one part from running into the first of the next.
            if (!text.empty() && text.back() != '\n') text += '\n';
        }
    }
    if (!office) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> DocumentWords(const std::string& path) {
    const std::optional<std::vector<std::uint8_t>> bytes = ReadWhole(path);
    if (!bytes) return std::nullopt;
    if (IsPdf(*bytes)) return ExtractPdfText(*bytes, PdfTextLimits{.textBytes = kTextLimit});
    if (ZipRecordKindOf(*bytes) == ZipRecordKind::Local) return OfficeWords(*bytes);
    return std::nullopt;
}

// path_ is set only once every byte is written, so each failure on the way leaves it empty. An
// empty text still gets a file.
WordsFile::WordsFile(const std::string& text) {
    std::string path = CTempPathNameSingle::GetInstance().MakeTempFileName();
    if (path.empty()) return;
    const int fd = CTempPathNameSingle::CreateTempFile(path);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A text cut short would be shown as if it were all.
    if (written == text.size()) {
        path_ = std::move(path);
    } else {
        CTempPathNameSingle::GetInstance().DeleteTempFile(path);
    }
}

WordsFile::~WordsFile() {
    if (!path_.empty()) CTempPathNameSingle::GetInstance().DeleteTempFile(path_);
}

}  // namespace FileSelCtrl
