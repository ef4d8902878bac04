// Where a carved PDF ends when the bytes after its last end-marker line are
// not zeros: the rest of its last sector holds old data (a drive's slack),
// an incremental save follows an earlier marker, a linearized file carries a
// marker near its start. Each file lies on an image at a sector's start,
// with what a used drive holds behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "carving/analysers/document/FilePDFAnalyser.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/CarvedFileLimit.h"
#include "tests/carving/ContentCheckCases.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kStartSector = 3;

Bytes Of(const std::string& text) { return {text.begin(), text.end()}; }

Bytes Then(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Text lines of about 60 characters up to `length` bytes (no marker, no
// zero byte).
std::string Filler(std::size_t length) {
    std::string text;
    for (int line = 0; text.size() < length; ++line) text += "q " + std::to_string(line) + " 0 0 1 0 0 cm BT (page text) Tj ET\n";
    text.resize(length);
    return text;
}

// Old data: pseudo-random bytes, none zero, the first not a line end.
Bytes OldData(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 255 + 1);
    if (!bytes.empty() && (bytes[0] == '\r' || bytes[0] == '\n')) bytes[0] = 'x';
    return bytes;
}

// The file's last sector filled to its end with `fill` (old data, or zeros).
Bytes FilledToSector(Bytes file, bool zeros, std::uint32_t sectorSize, unsigned seed) {
    const std::size_t rest = (sectorSize - file.size() % sectorSize) % sectorSize;
    return Then(std::move(file), zeros ? Bytes(rest, 0) : OldData(rest, seed));
}

// The size the analyser gives the file at `startSector` of the image.
std::int64_t CarvedSize(const Bytes& image, std::int64_t startSector, std::uint32_t sectorSize = 512,
                        std::int64_t carvedFileLimit = 0) {
    CMemoryStorageDevice device(image, sectorSize);
    FilePDFAnalyser analyser;
    if (carvedFileLimit > 0) qvtest::SetCarvedFileLimit(analyser, carvedFileLimit);
    const auto result = qvtest::CarveOnDevice(analyser, device, startSector);
    EXPECT_TRUE(result.matched);
    return result.size;
}

}  // namespace

TEST(PdfEnd, TheLastMarkerLineBeforeTheNextDocumentOrTheDevicesEndWhateverFollowsIt) {
    const std::string head = "%PDF-1.4\n";
    const std::string next = head + Filler(1500) + "%%EOF\n";
    const std::string linearized = "%PDF-1.6\n1 0 obj <</Linearized 1 /L 9000>> endobj\nxref\n0 1\ntrailer <<>>\n%%EOF\n";
    // 70,813 bytes whose first save's marker line ends at byte 70,656, a
    // sector's end, inside the second load of the walk.
    const std::string firstSave = head + Filler(70656 - head.size() - 7) + "%%EOF\r\n";
    struct Case {
        const char* what;
        std::string file;
        bool zerosAfter;        // the rest of its last sector: zeros, or old data
        bool nextDocument;      // old data then another PDF follow, or old data to the device's end
        std::uint32_t sectorSize = 512;
    } cases[] = {
        {"slack, another document follows", head + Filler(3000) + "%%EOF\n", false, true},
        {"slack, nothing follows", head + Filler(3000) + "%%EOF\n", false, false},
        {"slack after CR LF", head + Filler(2000) + "%%EOF\r\n", false, true},
        {"slack after CR", head + Filler(2000) + "%%EOF\r", false, true},
        {"slack right after the marker", head + Filler(2000) + "%%EOF", false, false},
        {"slack, 4096-byte sectors", head + Filler(5000) + "%%EOF\n", false, true, 4096},
        {"plain, zeros after", head + Filler(3000) + "%%EOF\n", true, true},
        {"incremental save, the first marker line ends at a sector's end", firstSave + Filler(150) + "%%EOF\n", true, true},
        {"incremental save, its line end in the next sector", head + Filler(2048 - head.size() - 5) + "%%EOF\r\n" + Filler(400) + "%%EOF\n", true, false},
        {"incremental save and slack", head + Filler(900) + "%%EOF\n" + Filler(900) + "%%EOF\n", false, true},
        {"linearized, zeros after", linearized + Filler(4000) + "%%EOF\n", true, true},
        {"linearized, slack", linearized + Filler(4000) + "%%EOF\n", false, false},
        // The last marker across the end of the walk's first load (128 sectors).
        {"marker across a load's end, slack", head + Filler(128 * 512 - 2 - head.size()) + "%%EOF\n", false, true},
        {"marker line ends at a load's end, slack", head + Filler(128 * 512 - 6 - head.size()) + "%%EOF\n", false, false},
        // Files whose marker comes in their first two sectors.
        {"short, slack, another document follows", head + Filler(300) + "%%EOF\n", false, true},
        {"short, slack, nothing follows", head + Filler(300) + "%%EOF\n", false, false},
        {"short, zeros after", head + Filler(300) + "%%EOF\n", true, false},
        {"short, marker in the second sector, slack", head + Filler(700) + "%%EOF\n", false, true},
        {"short, incremental save", head + Filler(200) + "%%EOF\n" + Filler(200) + "%%EOF\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t s = c.sectorSize;
        Bytes image(kStartSector * s, 0);
        image = Then(image, FilledToSector(Of(c.file), c.zerosAfter, s, 7));
        image = Then(image, OldData(40 * s, 11));
        if (c.nextDocument) image = Then(image, FilledToSector(Of(next), true, s, 0));
        image = Then(image, OldData(8 * s, 13));
        EXPECT_EQ(CarvedSize(image, kStartSector, s), static_cast<std::int64_t>(c.file.size()));
    }
}

// A short file with another PDF right behind it, in its next sector or
// after zeros: each ends at its own last marker line.
TEST(PdfEnd, AShortFileEndsAtItsOwnMarkerBeforeTheNextDocument) {
    const std::string head = "%PDF-1.4\n";
    const std::string next = head + Filler(1500) + "%%EOF\n";
    struct Case {
        const char* what;
        std::string file;
        bool zerosAfter;
        std::size_t gapSectors;  // of zeros before the next document
    } cases[] = {
        {"slack, the next document in the next sector", head + Filler(300) + "%%EOF\n", false, 0},
        {"zeros, the next document in the next sector", head + Filler(300) + "%%EOF\n", true, 0},
        {"two sectors, the next document right after", head + Filler(1000) + "%%EOF\n", false, 0},
        {"slack, a sector of zeros, the next document", head + Filler(300) + "%%EOF\n", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = Then(Bytes(kStartSector * 512, 0), FilledToSector(Of(c.file), c.zerosAfter, 512, 5));
        image = Then(image, Bytes(c.gapSectors * 512, 0));
        image = Then(image, FilledToSector(Of(next), false, 512, 9));
        image = Then(image, OldData(8 * 512, 13));
        EXPECT_EQ(CarvedSize(image, kStartSector), static_cast<std::int64_t>(c.file.size()));
    }
}

// Behind a file that fills its last sector: free space, then the last
// sectors of a document deleted before (its end marker, no header). The
// sector of zeros ends the file; the old marker is not its own.
TEST(PdfEnd, AMarkerLineThatEndsItsSectorBeforeFreeSpaceEndsTheFile) {
    const std::string head = "%PDF-1.4\n";
    const std::string remnant = Filler(700) + "%%EOF\n";
    struct FreeSpaceCase {
        const char* what;
        std::string file;
    } freeSpaceCases[] = {
        {"the marker line ends at a sector's end", head + Filler(2048 - head.size() - 7) + "%%EOF\r\n"},
        {"the marker ends at a sector's end, no line end", head + Filler(2048 - head.size() - 5) + "%%EOF"},
        {"incremental save filling its last sector", head + Filler(1000) + "%%EOF\n" + Filler(2048 - head.size() - 1006 - 6) + "%%EOF\n"},
    };
    for (const FreeSpaceCase& c : freeSpaceCases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.file.size() % 512, 0u);
        Bytes image = Then(Bytes(kStartSector * 512, 0), Of(c.file));
        image = Then(image, Bytes(512, 0));
        image = Then(image, FilledToSector(Of(remnant), true, 512, 0));
        image = Then(image, OldData(8 * 512, 17));
        EXPECT_EQ(CarvedSize(image, kStartSector), static_cast<std::int64_t>(c.file.size()));
    }
}

TEST(PdfEnd, AtTheCarvedFileLimitTheLastMarkerSeenEndsTheFile) {
    const std::string file = "%PDF-1.4\n" + Filler(3000) + "%%EOF\n";
    const Bytes image = Then(Then(Bytes(kStartSector * 512, 0), FilledToSector(Of(file), false, 512, 3)), OldData(64 * 1024, 5));
    EXPECT_EQ(CarvedSize(image, kStartSector, 512, 20000), static_cast<std::int64_t>(file.size()));
}

// An incremental update after the file's marker line that never reached a
// marker of its own (the file cut short in it, or its marker damaged) is
// the file's: the carve keeps it, to the end of the bytes there before free
// space, and never calls the earlier revision alone the file. Its content
// check then tells it is not whole. Old data after a marker line is no
// update and is left out, as ever.
TEST(PdfEnd, AnUpdateWithoutAMarkerOfItsOwnIsCarvedWithTheFile) {
    const Bytes updated = qvtest::MakePdfSample(3, 1, false, true);
    const std::string text(updated.begin(), updated.end());
    const std::size_t firstEnd = text.find("%%EOF\n") + 6;
    const std::size_t table = text.rfind("\nxref\n") + 1;
    const std::size_t startxref = text.rfind("startxref");
    Bytes markerDamaged = updated;
    markerDamaged[text.rfind("%%EOF") + 4] = 'X';
    // A comment line between the revisions, as some writers leave one.
    std::string commented = text;
    commented.insert(firstEnd, "% second save\n");
    const Bytes commentedCut = qvtest::Cut(Of(commented), firstEnd + 14 + 300);
    struct Case {
        const char* what;
        Bytes file;
        std::uint32_t sectorSize = 512;
        bool oldDataAfter = false;  // a sector of zeros, then old data; else zeros to the device's end
    } cases[] = {
        {"cut in the update's object", qvtest::Cut(updated, firstEnd + 300)},
        {"cut right after the update's object header", qvtest::Cut(updated, firstEnd + 8)},
        {"cut in the update's object header", qvtest::Cut(updated, firstEnd + 5)},
        {"cut after the update's first byte", qvtest::Cut(updated, firstEnd + 1)},
        {"cut in the update's table", qvtest::Cut(updated, table + 30)},
        {"cut before the update's marker", qvtest::Cut(updated, startxref + 12)},
        {"the update's marker damaged", markerDamaged},
        {"cut in the update's object, old data after free space", qvtest::Cut(updated, firstEnd + 300), 512, true},
        {"cut in the update's table, 4096-byte sectors", qvtest::Cut(updated, table + 30), 4096},
        {"a comment line before the cut update", commentedCut},
        {"cut in a comment line before the update", qvtest::Cut(Of(commented), firstEnd + 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t s = c.sectorSize;
        Bytes image = Then(Bytes(kStartSector * s, 0), FilledToSector(c.file, true, s, 0));
        image = Then(image, Bytes(8 * s, 0));
        if (c.oldDataAfter) image = Then(image, OldData(8 * s, 21));
        const std::int64_t size = CarvedSize(image, kStartSector, s);
        EXPECT_EQ(size, static_cast<std::int64_t>(c.file.size()));
        const auto start = image.begin() + kStartSector * s;
        const ContentCheckResult carved = qvtest::CheckBytes(Bytes(start, start + std::max<std::int64_t>(size, 0)));
        EXPECT_NE(carved.verdict, ContentVerdict::kWhole);
    }
    // The whole file with its update, for contrast: carved whole, checked whole.
    const Bytes image = Then(Then(Bytes(kStartSector * 512, 0), FilledToSector(updated, true, 512, 0)), Bytes(8 * 512, 0));
    EXPECT_EQ(CarvedSize(image, kStartSector), static_cast<std::int64_t>(updated.size()));
    EXPECT_EQ(qvtest::CheckBytes(updated).verdict, ContentVerdict::kWhole);
}

namespace {

// Documents of one to seven pages made by ps2pdf in `dir`, each page its own
// text; the fourth gets an incremental save, written after its own marker
// line made to end at a sector's end (a comment line before it).
std::vector<Bytes> MakeDocuments(const qvtest::TempDir& dir) {
    std::vector<Bytes> files;
    for (int pages = 1; pages <= 7; ++pages) {
        std::string ps = "%!PS\n/Helvetica findfont 14 scalefont setfont\n";
        for (int p = 0; p < pages; ++p)
            ps += "72 700 moveto (Document " + std::to_string(pages) + " page " + std::to_string(p) + ") show\n" +
                  "72 680 moveto (" + std::string(static_cast<std::size_t>(10 * pages + p), 'w') + ") show\nshowpage\n";
        const auto source = dir.Write("doc" + std::to_string(pages) + ".ps", ps);
        const auto pdf = dir / ("doc" + std::to_string(pages) + ".pdf");
        const auto run = qvtest::RunTool({"ps2pdf", source.string(), pdf.string()});
        EXPECT_TRUE(run.Ok()) << run.Describe();
        if (!run.Ok()) return {};
        files.push_back(qvtest::ReadFileBytes(pdf));
    }
    const std::string text(files[3].begin(), files[3].end());
    const std::size_t marker = text.rfind("%%EOF");
    EXPECT_NE(marker, std::string::npos);
    if (marker == std::string::npos) return {};
    std::size_t pad = (512 - text.size() % 512) % 512;
    if (pad == 1) pad += 512;  // a comment line takes at least two bytes
    const std::string comment = pad > 0 ? "%" + std::string(pad - 2, 'c') + "\n" : std::string();
    const std::string saved = text.substr(0, marker) + comment + text.substr(marker);
    EXPECT_EQ(saved.size() % 512, 0u);
    // A real update: its object where its table says, its trailer naming
    // the first save's table and the document's catalogue.
    const std::size_t startxref = text.rfind("startxref");
    const std::size_t root = text.rfind("/Root ");
    EXPECT_NE(startxref, std::string::npos);
    EXPECT_NE(root, std::string::npos);
    if (startxref == std::string::npos || root == std::string::npos) return {};
    const long long previous = std::stoll(text.substr(startxref + 9));
    const std::string rootRef = text.substr(root, text.find('R', root + 6) + 1 - root);
    const std::string object = "99 0 obj\n<< /Producer (second save) >>\nendobj\n";
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", saved.size());
    const std::string update = object + "xref\n99 1\n" + entry + "trailer\n<< /Size 100 " + rootRef + " /Prev " +
                               std::to_string(previous) + " >>\nstartxref\n" +
                               std::to_string(saved.size() + object.size()) + "\n%%EOF\n";
    files[3] = Of(saved + update);
    return files;
}

// The documents at sector starts, the rest of each one's last sector and a
// few sectors after it old data, the last one followed by old data only.
Bytes DocumentsImage(const std::vector<Bytes>& files, std::vector<std::int64_t>& starts) {
    Bytes image(kStartSector * 512, 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        starts.push_back(static_cast<std::int64_t>(image.size() / 512));
        image = Then(image, FilledToSector(files[i], false, 512, static_cast<unsigned>(i)));
        image = Then(image, OldData((i + 1) * 3 * 512, static_cast<unsigned>(100 + i)));
    }
    return image;
}

}  // namespace

// The documents and their image, made anew for each test.
struct PdfRealDocuments : ::testing::Test {
    qvtest::TempDir dir{"qvpdfend"};
    std::vector<Bytes> files;
    std::vector<std::int64_t> starts;
    Bytes image;

    void SetUp() override {
        if (!qvtest::MissingTools({"ps2pdf"}).empty()) GTEST_SKIP() << "ps2pdf is not available";
        files = MakeDocuments(dir);
        ASSERT_EQ(files.size(), 7u);
        image = DocumentsImage(files, starts);
    }
};

TEST_F(PdfRealDocuments, BetweenOldDataComeBackWhole) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE("document " + std::to_string(i + 1));
        EXPECT_EQ(CarvedSize(image, starts[i]), static_cast<std::int64_t>(files[i].size()));
    }
}

#ifdef QVSCAN_PATH

// The same image through qvscan's deep scan: every document comes back byte
// for byte, and nothing else is recovered as a PDF.
TEST_F(PdfRealDocuments, DeepScanRecoversThemByteForByte) {
    const auto path = dir / "pdfs.img";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    const auto out = dir / "out";
    const auto run = qvtest::RunTool({QVSCAN_PATH, "deep", path.string(), "--recover", out.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe() << "\n" << run.out;
    std::multiset<Bytes> recovered;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (entry.is_regular_file() && ext == ".PDF") recovered.insert(qvtest::ReadFileBytes(entry.path()));
    }
    EXPECT_TRUE(recovered == std::multiset<Bytes>(files.begin(), files.end())) << run.out;
}

#endif
