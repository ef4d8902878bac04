#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/carving/ContentCheckCases.h"

namespace qvtest {
namespace {

std::int64_t Find(const FileBytes& bytes, const std::string& text, bool last = false) {
    const auto at = last ? std::find_end(bytes.begin(), bytes.end(), text.begin(), text.end())
                         : std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return at - bytes.begin();
}

TEST(ContentCheckPdf, CrossReferenceOffsetsLandOnTheirObjects) {
    const FileBytes pdf = MakePdfSample(4);
    const FileBytes updated = MakePdfSample(4, 2);
    const auto n = static_cast<std::int64_t>(pdf.size());
    const std::int64_t page = Find(pdf, "4 0 obj");
    const std::int64_t stream = Find(pdf, "stream\n") + 50;
    const std::int64_t lastTable = Find(updated, "xref\n", true);
    const std::int64_t firstTable = Find(updated, "xref\n");
    // Another object where the table places this one.
    const FileBytes otherObject = Overwritten(pdf, static_cast<std::size_t>(page), {'7'});
    // Everything after a page moved by a byte: the newest table's place too.
    FileBytes shifted = pdf;
    shifted.insert(shifted.begin() + page, ' ');
    const std::int64_t table = Find(shifted, "xref\n") - 1;
    // The chain's older table changed into something else.
    FileBytes brokenOlder = Overwritten(updated, static_cast<std::size_t>(firstTable), {'x', 'r', 'e', 'X'});
    ExpectCases(
        {
            // Its streams are raw text: their data cannot be verified.
            {"intact", pdf, ContentVerdict::kStructureOnly},
            {"with incremental updates", updated, ContentVerdict::kStructureOnly},
            {"zero padding after %%EOF", Followed(pdf, Zeros(3000)), ContentVerdict::kStructureOnly},
            {"another file's bytes after %%EOF", Followed(pdf, Noise(3000, 1)), ContentVerdict::kStructureOnly, n, n},
            {"a cluster of zeros in a stream's data", Overwritten(pdf, static_cast<std::size_t>(stream), Zeros(300)),
             ContentVerdict::kStructureOnly},
            {"another object where one is placed", otherObject, ContentVerdict::kBroken, page, page},
            {"objects and table shifted", shifted, ContentVerdict::kBroken, table, table},
            {"a foreign cluster over objects", Overwritten(pdf, static_cast<std::size_t>(page), Noise(512, 2)),
             ContentVerdict::kBroken, page, page + 512},
            {"cut before its end", Cut(pdf, pdf.size() - 3), ContentVerdict::kBroken, n - 3, n - 3},
            {"cut in the middle", Cut(pdf, pdf.size() / 2), ContentVerdict::kBroken, n / 2, n / 2},
            {"the older table of an updated file broken", brokenOlder, ContentVerdict::kBroken, firstTable, firstTable},
            {"an update's table cut off", Cut(updated, static_cast<std::size_t>(lastTable) + 10), ContentVerdict::kBroken,
             lastTable + 10, lastTable + 10},
            // Its entries are compressed in the stream: the objects are not
            // all checked, so it tells nothing.
            {"newest section a cross-reference stream", MakePdfSample(4, 1, true), ContentVerdict::kNotChecked},
        },
        "PDF");
}

// The decimal digits at `at` replaced by `value`, zero-padded to their width.
FileBytes NumberReplaced(FileBytes bytes, std::int64_t at, std::int64_t value) {
    auto p = static_cast<std::size_t>(at);
    std::size_t width = 0;
    while (p + width < bytes.size() && bytes[p + width] >= '0' && bytes[p + width] <= '9') ++width;
    std::string digits = std::to_string(value);
    EXPECT_LE(digits.size(), width);
    digits.insert(0, width - std::min(width, digits.size()), '0');
    return Overwritten(std::move(bytes), p, FileBytes(digits.begin(), digits.end()));
}

// With deflated streams every byte is verified: the stream's data through
// zlib (its Adler-32), the rest through the tables.
TEST(ContentCheckPdf, DeflatedStreamsVerifyTheWholeFile) {
    const FileBytes pdf = MakePdfSample(4, 0, false, true);
    const FileBytes updated = MakePdfSample(4, 2, false, true);
    const auto n = static_cast<std::int64_t>(pdf.size());
    const std::int64_t stream = Find(pdf, "stream\n") + 7;
    ExpectCases(
        {
            {"intact", pdf, ContentVerdict::kWhole},
            {"with incremental updates", updated, ContentVerdict::kWhole},
            {"zero padding after %%EOF", Followed(pdf, Zeros(3000)), ContentVerdict::kWhole},
            {"another file's bytes after %%EOF", Followed(pdf, Noise(3000, 1)), ContentVerdict::kStructureOnly, n, n},
            {"a byte of a stream's data changed", Flipped(pdf, static_cast<std::size_t>(stream) + 40),
             ContentVerdict::kBroken, stream, stream},
        },
        "PDF");
}

// The newest revision decides; every revision's table is followed, each
// once, up to a number of revisions no real file has.
TEST(ContentCheckPdf, EveryRevisionFromTheLastStartxref) {
    const FileBytes forty = MakePdfSample(3, 40, false, true);
    const FileBytes many = MakePdfSample(3, 300, false, true);
    const FileBytes one = MakePdfSample(3, 1, false, true);
    // The last 72 % zeros from a cluster's start: an older revision's
    // startxref is the last one left.
    const std::size_t zeroFrom = forty.size() * 28 / 100 / 512 * 512;
    const std::int64_t olderEnd = Find(Cut(forty, zeroFrom), "%%EOF\n", true) + 6;
    // The newest table's /Prev pointed at that table itself.
    const std::int64_t newest = Find(one, "\nxref\n", true) + 1;
    const std::int64_t prev = Find(one, "/Prev ", true) + 6;
    // The catalogue's entry placed at offset 0: taken as free, as readers
    // take it, the trailer names an object that is not there.
    const std::int64_t entry = Find(one, "0000000000 65535 f\r\n") + 20;
    const FileBytes atZero = Overwritten(one, static_cast<std::size_t>(entry), {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0'});
    const std::int64_t newestTrailer = Find(one, "trailer", true);
    ExpectCases(
        {
            {"40 updates, the last 72 % zeros", Overwritten(forty, zeroFrom, Zeros(forty.size() - zeroFrom)),
             ContentVerdict::kBroken, olderEnd, olderEnd},
            {"a /Prev pointing at its own table", NumberReplaced(one, prev, newest), ContentVerdict::kBroken, newest,
             newest},
            {"the catalogue's entry in use at offset 0", atZero, ContentVerdict::kBroken, newestTrailer, newestTrailer},
            {"40 updates", forty, ContentVerdict::kWhole},
            {"300 updates", many, ContentVerdict::kWhole},
        },
        "PDF");
}

// A file of these object bodies, numbered from 1, the first the catalogue,
// with its table and trailer (`trailer` more of its dictionary). An empty
// body leaves its object out, its entry free as a writer frees it.
FileBytes PdfOf(const std::vector<std::string>& bodies, const std::string& trailer = {}) {
    return MakePdfOf(bodies, trailer);
}

std::string Stream(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page document whose page is deflated, with its metadata as raw
// XMP (as ghostscript and metadata editors write it) or without.
FileBytes PdfWithMetadata(bool metadata) {
    std::string xmp = "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n";
    for (int i = 0; i < 40; ++i) xmp += "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'/>\n";
    xmp += "</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
    std::vector<std::string> bodies{
        std::string("<< /Type /Catalog /Lang (en \\(GB\\)) /Pages 2 0 R") + (metadata ? " /Metadata 5 0 R" : "") + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font "
        "/Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R >>",
        Stream("/Filter /FlateDecode", Deflated("BT /F1 12 Tf 72 720 Td (The minutes) Tj ET\n" +
                                               std::string(2000, ' ') + "BT (end) Tj ET")),
    };
    if (metadata) bodies.push_back(Stream("/Type /Metadata /Subtype /XML", xmp));
    return PdfOf(bodies);
}

// One byte of a dictionary's or the trailer's text changed so that it no
// longer reads as PDF: damage from the object's start, never whole. A raw
// stream whose "stream" keyword a sector of zeros or foreign bytes hides is
// damage too, though the data of the intact stream cannot be verified.
TEST(ContentCheckPdf, AnObjectsTextReadsToItsEnd) {
    const FileBytes pdf = PdfWithMetadata(false);
    const FileBytes withXmp = PdfWithMetadata(true);
    const auto at = [&](const FileBytes& bytes, const std::string& text, std::size_t plus = 0) {
        return static_cast<std::size_t>(Find(bytes, text)) + plus;
    };
    const auto catalog = static_cast<std::int64_t>(at(pdf, "1 0 obj"));
    const auto page = static_cast<std::int64_t>(at(pdf, "3 0 obj"));
    const auto content = static_cast<std::int64_t>(at(pdf, "4 0 obj"));
    const auto trailer = static_cast<std::int64_t>(at(pdf, "trailer"));
    const auto set = [](FileBytes bytes, std::size_t p, char c) {
        bytes.at(p) = static_cast<std::uint8_t>(c);
        return bytes;
    };
    const std::size_t media = at(pdf, "/MediaBox");
    const std::size_t inner = at(pdf, ">> >> >> /Contents");
    const std::size_t length = at(pdf, "/Length ", 8);
    const auto xmp = static_cast<std::int64_t>(at(withXmp, "5 0 obj"));
    const std::int64_t keyword = Find(withXmp, ">>\nstream", true) + 3;
    // A sector over the stream keyword, from inside its dictionary on.
    const std::size_t sector = at(withXmp, "/Subtype /XML");
    ExpectCases(
        {
            {"intact", pdf, ContentVerdict::kWhole},
            {"a key's letter made a parenthesis", set(pdf, media + 3, ')'), ContentVerdict::kBroken, page,
             static_cast<std::int64_t>(media + 3)},
            {"a key's slash made a letter", set(pdf, media, 'X'), ContentVerdict::kBroken, page,
             static_cast<std::int64_t>(media)},
            {"a name's letter made a lone #", set(pdf, media + 2, '#'), ContentVerdict::kBroken, page,
             static_cast<std::int64_t>(media + 2)},
            {"a name's letter made a control character", set(pdf, media + 4, '\x0B'), ContentVerdict::kBroken, page,
             static_cast<std::int64_t>(media + 4)},
            {"a nested >> made > and a letter", set(pdf, inner + 1, 'x'), ContentVerdict::kBroken, page,
             static_cast<std::int64_t>(inner + 1)},
            {"a nested >> made a space", set(pdf, inner + 4, ' '), ContentVerdict::kBroken, page,
             static_cast<std::int64_t>(inner + 4)},
            {"endobj misspelt", set(pdf, at(pdf, "endobj\n4 0 obj", 5), 'x'), ContentVerdict::kBroken, page,
             content},
            {"a stream's /Length one more", set(pdf, length, static_cast<char>(pdf[length] + 1)),
             ContentVerdict::kBroken, content, static_cast<std::int64_t>(length)},
            {"an array's bracket made a brace", set(pdf, at(pdf, "[0 0 612"), '{'), ContentVerdict::kBroken, page,
             static_cast<std::int64_t>(at(pdf, "[0 0 612"))},
            {"a string's escape gone", set(pdf, at(pdf, "\\(GB"), ' '), ContentVerdict::kBroken, catalog,
             static_cast<std::int64_t>(at(pdf, "\\(GB"))},
            {"the trailer's << made <(", set(pdf, at(pdf, "<< /Size", 1), '('), ContentVerdict::kBroken, trailer,
             trailer + 10},
            {"the trailer's /Root reference made a keyword", set(pdf, at(pdf, "/Root 1 0 R", 10), 'Q'),
             ContentVerdict::kBroken, trailer, trailer + 30},
            {"the trailer's hex string holds a letter", set(pdf, at(pdf, "<0123abcd>", 3), 'g'),
             ContentVerdict::kBroken, trailer, trailer + 60},
            // Its XMP is raw: not verified, nothing more.
            {"with raw metadata", withXmp, ContentVerdict::kStructureOnly},
            {"zeros over the metadata's stream keyword", Overwritten(withXmp, sector, Zeros(512)),
             ContentVerdict::kBroken, xmp, keyword},
            {"foreign bytes over the metadata's stream keyword", Overwritten(withXmp, sector, Noise(512, 7)),
             ContentVerdict::kBroken, xmp, keyword},
        },
        "PDF");
}

// A change that leaves the text well formed but the document not one: the
// page tree from the trailer's /Root must lead through /Pages nodes to
// pages whose contents are streams, and the newest /Size count the objects.
// Damage from the referring object or the one referred to, the earlier.
TEST(ContentCheckPdf, ThePageTreeHoldsFromTheRoot) {
    const FileBytes pdf = PdfWithMetadata(false);
    const auto at = [&](const std::string& text, std::size_t plus = 0) {
        return static_cast<std::size_t>(Find(pdf, text)) + plus;
    };
    const auto set = [&](std::size_t p, char c) {
        FileBytes bytes = pdf;
        bytes.at(p) = static_cast<std::uint8_t>(c);
        return bytes;
    };
    const auto catalog = static_cast<std::int64_t>(at("1 0 obj"));
    const auto pages = static_cast<std::int64_t>(at("2 0 obj"));
    const auto page = static_cast<std::int64_t>(at("3 0 obj"));
    const auto trailer = static_cast<std::int64_t>(at("trailer"));
    ExpectCases(
        {
            {"the catalogue's /Pages made an object that is not there", set(at("/Pages 2 0 R", 7), '7'),
             ContentVerdict::kBroken, catalog, catalog},
            {"the tree's kid made the catalogue", set(at("/Kids [3", 7), '1'), ContentVerdict::kBroken, catalog,
             pages},
            {"a kid made a number", set(at("/Kids [3 0 R", 11), '5'), ContentVerdict::kBroken, pages, pages},
            {"the page's /Type misspelt", set(at("/Type /Page ", 10), 'x'), ContentVerdict::kBroken, pages, page},
            {"the page's /Contents made the page tree", set(at("/Contents 4", 10), '2'), ContentVerdict::kBroken,
             pages, page},
            {"the trailer's /Root made the page", set(at("/Root 1", 6), '3'), ContentVerdict::kBroken, page, trailer},
            {"the trailer's /Size one more", set(at("/Size 5", 6), '6'), ContentVerdict::kBroken, trailer, trailer},
            {"the trailer's /Size gone", set(at("/Size 5", 1), 'Z'), ContentVerdict::kBroken, trailer, trailer},
        },
        "PDF");
}

// Faults of the tables that readers pass over and read the document through:
// no damage, but the file is not called whole either. A chain of more
// revisions than the check follows is not checked.
TEST(ContentCheckPdf, TableFaultsReadersPassOverAreNoDamage) {
    const FileBytes pdf = PdfWithMetadata(false);
    const std::string text(pdf.begin(), pdf.end());
    const auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
        return s;
    };
    const auto bytes = [](const std::string& s) { return FileBytes(s.begin(), s.end()); };
    // Five more entries in use at offset 0 after the objects', counted by /Size.
    std::string quartz = replaced(replaced(text, "xref\n0 5\n", "xref\n0 10\n"), "/Size 5", "/Size 10");
    for (int i = 0; i < 5; ++i) quartz.insert(quartz.find("trailer"), "0000000000 00000 n\r\n");
    // Every trailer's /Size below the objects its tables list, of a file
    // with updates too.
    const FileBytes updated = MakePdfSample(3, 2, false, true);
    ExpectCases(
        {
            {"five entries in use at offset 0", bytes(quartz), ContentVerdict::kStructureOnly},
            {"/Size below the highest object number", bytes(replaced(text, "/Size 5", "/Size 3")),
             ContentVerdict::kStructureOnly},
            {"/Size below, in every revision",
             bytes(replaced(std::string(updated.begin(), updated.end()), "/Size 10", "/Size 07")),
             ContentVerdict::kStructureOnly},
            {"10,000 revisions", MakePdfSample(3, 9999, false, true), ContentVerdict::kWhole},
            {"10,001 revisions", MakePdfSample(3, 10000, false, true), ContentVerdict::kNotChecked},
        },
        "PDF");
}

// The entry of the object numbered `number`, in use in the file's one
// table, marked free: its offset and generation kept, one byte changed.
FileBytes EntryFreed(const FileBytes& pdf, int number) {
    const std::int64_t object = Find(pdf, "\n" + std::to_string(number) + " 0 obj\n") + 1;
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n", static_cast<long long>(object));
    const std::int64_t at = Find(pdf, entry);
    EXPECT_LT(at, static_cast<std::int64_t>(pdf.size())) << entry;
    return Overwritten(pdf, static_cast<std::size_t>(at) + 17, {'f'});
}

// `pdf` (of one table whose trailer's /Size is `size`) with an incremental
// update that only frees the objects numbered `freed`, as a writer deletes
// them; `trailer` more of its trailer's dictionary.
FileBytes UpdateFreeing(const FileBytes& pdf, const std::vector<int>& freed, int size, const std::string& trailer) {
    std::string text(pdf.begin(), pdf.end());
    const std::string previous = std::to_string(std::stoll(text.substr(text.rfind("startxref") + 10)));
    const std::size_t table = text.size();
    text += "xref\n";
    for (const int n : freed) text += std::to_string(n) + " 1\n0000000000 00001 f\r\n";
    text += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R " + trailer + "/Prev " + previous +
            " >>\nstartxref\n" +
            std::to_string(table) + "\n%%EOF\n";
    return FileBytes(text.begin(), text.end());
}

// A reference to an object that no table holds in use (its entry free in
// the newest revision that lists it, or no entry, or another generation):
// readers take it as null and read the document, so it is no damage, but
// the file is not whole. Where the object is the catalogue, a page or a
// page's contents the document is not there: damage, as a reference to an
// object of another kind is.
TEST(ContentCheckPdf, AReferenceToAnObjectNotInUseLeavesTheFileNotWhole) {
    std::vector<std::string> bodies{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        Stream("/Filter /FlateDecode", Deflated("BT /F1 12 Tf 72 720 Td (The minutes) Tj ET")),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Producer (a test) >>",
    };
    const std::string info = "/Info 6 0 R ";
    const FileBytes pdf = PdfOf(bodies, info);
    std::vector<std::string> noFont = bodies;
    noFont[4].clear();
    std::string otherGeneration(pdf.begin(), pdf.end());
    otherGeneration.replace(otherGeneration.find("/F1 5 0 R"), 9, "/F1 5 1 R");
    const auto pages = Find(pdf, "2 0 obj");
    const auto page = Find(pdf, "3 0 obj");
    const auto trailer = Find(pdf, "trailer");
    const auto newestTrailer = [](const FileBytes& bytes) { return Find(bytes, "trailer", true); };
    const FileBytes catalogueFreed = UpdateFreeing(pdf, {1}, 7, info);
    ExpectCases(
        {
            {"intact", pdf, ContentVerdict::kWhole},
            {"the font's entry made free", EntryFreed(pdf, 5), ContentVerdict::kStructureOnly},
            {"the font left out, its entry free", PdfOf(noFont, info), ContentVerdict::kStructureOnly},
            {"the trailer's /Info entry made free", EntryFreed(pdf, 6), ContentVerdict::kStructureOnly},
            {"an update frees the font", UpdateFreeing(pdf, {5}, 7, info), ContentVerdict::kStructureOnly},
            {"an update frees the /Info", UpdateFreeing(pdf, {6}, 7, info), ContentVerdict::kStructureOnly},
            // The newest trailer alone is read: an older one's /Info is no reference.
            {"an update frees the /Info and leaves it out", UpdateFreeing(pdf, {6}, 7, ""), ContentVerdict::kWhole},
            {"the font referred to with another generation",
             FileBytes(otherGeneration.begin(), otherGeneration.end()), ContentVerdict::kStructureOnly},
            {"the page's entry made free", EntryFreed(pdf, 3), ContentVerdict::kBroken, pages, pages},
            {"the contents' entry made free", EntryFreed(pdf, 4), ContentVerdict::kBroken, page, page},
            {"the catalogue's entry made free", EntryFreed(pdf, 1), ContentVerdict::kBroken, trailer, trailer},
            {"an update frees the page", UpdateFreeing(pdf, {3}, 7, info), ContentVerdict::kBroken, pages, pages},
            {"an update frees the contents", UpdateFreeing(pdf, {4}, 7, info), ContentVerdict::kBroken, page, page},
            {"an update frees the catalogue", catalogueFreed, ContentVerdict::kBroken, newestTrailer(catalogueFreed),
             newestTrailer(catalogueFreed)},
        },
        "PDF");
}

// A stream of no bytes, as its /Length 0 says, has nothing to decode: whole
// whatever its filter (writers give an empty page the filter of the rest).
// A length that is not the data's is damage as ever.
TEST(ContentCheckPdf, AnEmptyStreamIsWholeWhateverItsFilter) {
    const auto page = [](const std::string& contents) {
        return PdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>", contents});
    };
    const std::string packed = Deflated("BT (text) Tj ET");
    const FileBytes lengthOneTooMany = page("<< /Length 1 /Filter /FlateDecode >>\nstream\n\nendstream");
    const FileBytes dataBehindLengthZero = page("<< /Length 0 /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream");
    ExpectCases(
        {
            {"deflated, endstream on the next line", page("<< /Length 0 /Filter /FlateDecode >>\nstream\nendstream"),
             ContentVerdict::kWhole},
            {"deflated, a line end before endstream",
             page("<< /Length 0 /Filter /FlateDecode >>\nstream\r\n\r\nendstream"), ContentVerdict::kWhole},
            {"raw", page("<< /Length 0 >>\nstream\n\nendstream"), ContentVerdict::kWhole},
            {"deflated, its /Length one byte", lengthOneTooMany, ContentVerdict::kBroken,
             Find(lengthOneTooMany, "stream\n\n") + 7, Find(lengthOneTooMany, "stream\n\n") + 7},
            {"deflated data behind a /Length 0", dataBehindLengthZero, ContentVerdict::kBroken,
             Find(dataBehindLengthZero, "/Length 0") + 8, Find(dataBehindLengthZero, "/Length 0") + 8},
        },
        "PDF");
}

}  // namespace
}  // namespace qvtest
