// Carved files go through the same content check as files whose place is
// guessed, with the same three words: through qvscan deep --check (the
// listing's states and the "# checked" total) and deep --recover (the
// writer's check: a "# damaged" or "# not checked" line, and the exit code).
// Each shape lies alone on a raw image, at a sector's start between zeros,
// the way a used drive keeps a file that was deleted; a broken one is never
// whole, an intact one is.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/ContentSamples.h"
#include "tests/support/HostileContent.h"
#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

#ifdef QVSCAN_PATH

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& b, std::size_t at, std::uint32_t v) { qvtest::PutLe(b, at, v, 4); }
void Put64(Bytes& b, std::size_t at, std::uint64_t v) { qvtest::PutLe(b, at, v, 8); }

Bytes Noise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

std::size_t Find(const Bytes& b, const std::string& what, bool last = false) {
    const std::string text(b.begin(), b.end());
    return last ? text.rfind(what) : text.find(what);
}

Bytes TwoMemberZip() {
    return qvtest::MakeZipSample({{"a.txt", qvtest::SampleText(30000, 1)}, {"b.txt", qvtest::SampleText(20000, 2)}});
}

// A JPEG with 4 KiB of random bytes in its middle.
Bytes JpegWithNoise() {
    Bytes b = qvtest::MakeJpegSample(640, 480, false);
    const Bytes noise = Noise(4096, 7);
    std::copy(noise.begin(), noise.end(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2));
    return b;
}

// A ZIP whose first member's local header states 1,000 bytes more than its data.
Bytes ZipFalseSize() {
    Bytes b = TwoMemberZip();
    const std::uint32_t stated = (b[18] | b[19] << 8 | b[20] << 16 | (std::uint32_t{b[21]} << 24)) + 1000;
    Put32(b, 18, stated);
    return b;
}

// A ZIP64 member whose sizes are 2^63 - 1, then its data.
Bytes Zip64Huge() {
    Bytes b(30 + 5 + 20, 0);
    Put32(b, 0, 0x04034B50);
    b[4] = 45;
    Put32(b, 18, 0xFFFFFFFF);
    Put32(b, 22, 0xFFFFFFFF);
    b[26] = 5;
    b[28] = 20;
    std::memcpy(&b[30], "a.bin", 5);
    b[35] = 1;  // the ZIP64 extra field: id 1, 16 bytes of sizes
    b[37] = 16;
    Put64(b, 39, (std::uint64_t{1} << 63) - 1);
    Put64(b, 47, (std::uint64_t{1} << 63) - 1);
    const Bytes data = Noise(6000, 9);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A ZIP cut before its central directory and end record.
Bytes ZipCut() {
    Bytes b = TwoMemberZip();
    b.resize(Find(b, "PK\x01\x02"));
    return b;
}

// A ZIP whose second member in the directory names the first one's data.
Bytes ZipOverlapping() {
    Bytes b = TwoMemberZip();
    const std::size_t second = Find(b, "PK\x01\x02", true);
    Put32(b, second + 42, 10);  // its local header "at" byte 10, inside the first member's header
    return b;
}

// A BMP stating 2^31 - 1 by 2^31 - 1 pixels in 4 KiB.
Bytes BmpHuge() {
    Bytes b = Noise(4096, 11);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, 4096);
    Put32(b, 6, 0);
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, 0x7FFFFFFF);
    Put32(b, 22, 0x7FFFFFFF);
    b[26] = 1;
    b[27] = 0;
    b[28] = 24;
    b[29] = 0;
    Put32(b, 30, 0);
    return b;
}

// A PDF whose startxref points past the file.
Bytes PdfStartxrefPast() {
    Bytes b = qvtest::MakePdfSample(3);
    const std::size_t at = Find(b, "startxref", true) + 10;
    const std::string past = "99999999";
    std::size_t end = at;
    while (end < b.size() && b[end] >= '0' && b[end] <= '9') ++end;
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(end));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), past.begin(), past.end());
    return b;
}

// A PDF saved twice whose second save is cut short in its new object: the
// first save's marker line is no longer the file's end.
Bytes PdfUpdateCut() {
    const Bytes b = qvtest::MakePdfSample(3, 1, false, true);
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(Find(b, "%%EOF\n") + 6 + 300));
}

// A stored one-member archive in ZIP64 form, as the zip tool writes it when
// told to: the sizes in extra fields, a ZIP64 end record and locator, and
// an end record whose fields stand at all ones.
Bytes Zip64Small() {
    const std::string name = "a.txt", data = qvtest::SampleText(3000, 4);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    Bytes b(30 + name.size() + 20, 0);
    Put32(b, 0, 0x04034B50);
    b[4] = 45;
    Put32(b, 14, crc);
    Put32(b, 18, 0xFFFFFFFF);
    Put32(b, 22, 0xFFFFFFFF);
    b[26] = static_cast<std::uint8_t>(name.size());
    b[28] = 20;
    std::memcpy(&b[30], name.data(), name.size());
    b[30 + name.size()] = 1;  // the ZIP64 extra field: id 1, 16 bytes of sizes
    b[32 + name.size()] = 16;
    Put64(b, 34 + name.size(), data.size());
    Put64(b, 42 + name.size(), data.size());
    b.insert(b.end(), data.begin(), data.end());
    const std::size_t directory = b.size();
    b.resize(directory + 46 + name.size() + 20, 0);
    Put32(b, directory, 0x02014B50);
    b[directory + 4] = 45;
    b[directory + 6] = 45;
    Put32(b, directory + 16, crc);
    Put32(b, directory + 20, 0xFFFFFFFF);
    Put32(b, directory + 24, 0xFFFFFFFF);
    b[directory + 28] = static_cast<std::uint8_t>(name.size());
    b[directory + 30] = 20;
    std::memcpy(&b[directory + 46], name.data(), name.size());
    b[directory + 46 + name.size()] = 1;
    b[directory + 48 + name.size()] = 16;
    Put64(b, directory + 50 + name.size(), data.size());
    Put64(b, directory + 58 + name.size(), data.size());
    const std::size_t end64 = b.size();
    b.resize(end64 + 56 + 20 + 22, 0);
    Put32(b, end64, 0x06064B50);
    Put64(b, end64 + 4, 44);
    b[end64 + 12] = 45;
    b[end64 + 14] = 45;
    Put64(b, end64 + 24, 1);
    Put64(b, end64 + 32, 1);
    Put64(b, end64 + 40, end64 - directory);
    Put64(b, end64 + 48, directory);
    Put32(b, end64 + 56, 0x07064B50);
    Put64(b, end64 + 64, end64);
    Put32(b, end64 + 72, 1);
    const std::size_t end = end64 + 76;
    Put32(b, end, 0x06054B50);
    b[end + 8] = 1;
    b[end + 10] = 1;
    Put32(b, end + 12, static_cast<std::uint32_t>(end64 - directory));
    Put32(b, end + 16, 0xFFFFFFFF);
    return b;
}

// 20 bytes of "MP4": a file-type box and nothing else.
Bytes Mp4NoMovie() {
    const char box[] = "\0\0\0\x14" "ftypisom\0\0\0\0isom";
    return Bytes(box, box + 20);
}

struct Shape {
    const char* what;
    Bytes bytes;
    bool whole;  // an intact file: listed and written whole
};

TEST(CarvedContentCheckQvscan, CarvedFilesAreCheckedWithTheSameThreeWords) {
    qvtest::TempDir dir("qvcarvedcheck");
    const Shape shapes[] = {
        {"an intact JPEG", qvtest::MakeJpegSample(640, 480, false), true},
        {"an intact ZIP", TwoMemberZip(), true},
        {"an intact PDF", qvtest::MakePdfSample(3, 0, false, true), true},
        {"an intact PDF shorter than two sectors", qvtest::MakePdfSample(1, 0, false, true), true},
        {"an intact ZIP64 archive", Zip64Small(), true},
        {"a JPEG with random bytes in its middle", JpegWithNoise(), false},
        {"a ZIP with a false stated size", ZipFalseSize(), false},
        {"a ZIP64 member of 2^63-1 bytes", Zip64Huge(), false},
        {"a ZIP cut before its end records", ZipCut(), false},
        {"a ZIP with overlapping members", ZipOverlapping(), false},
        {"a BMP of 2^31 by 2^31 pixels in 4 KiB", BmpHuge(), false},
        {"a PDF whose startxref points past the file", PdfStartxrefPast(), false},
        {"a PDF whose incremental update is cut short", PdfUpdateCut(), false},
        {"a 20-byte MP4 without a movie box", Mp4NoMovie(), false},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        const fs::path image = dir / "shape.img", out = dir / "out" / std::to_string(&s - shapes);
        Bytes bytes(64 * 512, 0);
        bytes.insert(bytes.end(), s.bytes.begin(), s.bytes.end());
        bytes.resize(bytes.size() + (1 << 20) - bytes.size() % 512, 0);
        ASSERT_TRUE(qvtest::WriteFileBytes(image, bytes));

        const qvtest::ToolRun checked = qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--check"});
        ASSERT_TRUE(checked.exitCode == 0 || checked.exitCode == 1) << checked.Describe();
        int files = 0, whole = 0;
        for (const qvtest::ListingRow& row : qvtest::ListingRows(checked.out)) {
            if (row.path.ends_with('/')) continue;
            ++files;
            const bool plain = row.state == "live" || row.state == "deleted";
            whole += plain;
            if (!s.whole) {
                EXPECT_FALSE(plain) << row.path << " listed whole\n" << checked.out;
            }
        }
        ASSERT_GT(files, 0) << "nothing carved\n" << checked.out;
        EXPECT_EQ(checked.out.find("0 whole, 0 damaged, 0 not checked"), std::string::npos) << checked.out;
        if (s.whole) {
            EXPECT_EQ(whole, files) << checked.out;
            EXPECT_NE(checked.out.find(": " + std::to_string(files) + " whole, 0 damaged, 0 not checked"),
                      std::string::npos)
                << checked.out;
        }

        const qvtest::ToolRun recovered = qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--recover", out.string()});
        ASSERT_TRUE(recovered.exitCode == 0 || recovered.exitCode == 1) << recovered.Describe();
        int marked = 0;
        for (const qvtest::ListingRow& row : qvtest::ListingRows(recovered.out)) {
            if (row.path.ends_with('/')) continue;
            const bool said = recovered.out.find("# damaged\t" + row.path + "\t") != std::string::npos ||
                              recovered.out.find("# not checked\t" + row.path + "\t") != std::string::npos;
            marked += said;
            if (s.whole) {
                EXPECT_FALSE(said) << row.path << "\n" << recovered.out;
                EXPECT_TRUE(qvtest::ReadFileBytes(out / row.path) == s.bytes) << row.path;
            } else {
                EXPECT_TRUE(said) << row.path << " written unmarked\n" << recovered.out;
            }
        }
        if (!s.whole) {
            EXPECT_GT(marked, 0);
            if (recovered.out.find("# damaged\t") != std::string::npos) {
                EXPECT_EQ(recovered.exitCode, 1);
            }
        }
    }
}

// A JPEG the check cannot decide: carved to its end marker, written whole,
// and not checked for its reason, in the row, its note and the totals
// alike. A frame that gives its height as zero (a DNL marker after the scan
// gives it); a progressive frame whose coefficients need more memory than
// a check may hold (134 megapixels of grey).
TEST(CarvedContentCheckQvscan, AJpegTheCheckCannotDecideIsCarvedToItsEndAndNotCheckedForItsReason) {
    const struct {
        const char* what;
        Bytes jpeg;
        std::string why;
    } cases[] = {
        {"a height in a DNL marker", qvtest::MakeJpegHeightInDnl(640, 480),
         "its JPEG's height is given in a DNL marker, which the check does not read"},
        {"a progressive 16384 x 8192", qvtest::MakeZeroProgressiveJpeg(16384, 8192, 1, 0),
         "it needs more memory than the check allows"},
    };
    qvtest::TempDir dir("qvcarvedundecided");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes& jpeg = c.jpeg;
        const std::string& why = c.why;
        const fs::path image = dir / "jpeg.img", out = dir / "out" / std::to_string(&c - cases);
        Bytes bytes(64 * 512, 0);
        bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
        bytes.resize(bytes.size() + (1 << 20) - bytes.size() % 512, 0);
        ASSERT_TRUE(qvtest::WriteFileBytes(image, bytes));

        const qvtest::ToolRun checked = qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--check"});
        ASSERT_EQ(checked.exitCode, 0) << checked.Describe();
        EXPECT_NE(checked.out.find(": 0 whole, 0 damaged, 1 not checked"), std::string::npos) << checked.out;

        const qvtest::ToolRun recovered =
            qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--recover", out.string()});
        ASSERT_EQ(recovered.exitCode, 0) << recovered.Describe();
        int files = 0;
        for (const qvtest::ListingRow& row : qvtest::ListingRows(recovered.out)) {
            if (row.path.ends_with('/')) continue;
            ++files;
            EXPECT_EQ(row.state, "live,not checked") << recovered.out;
            EXPECT_EQ(row.size, static_cast<std::int64_t>(jpeg.size()));
            EXPECT_TRUE(qvtest::ReadFileBytes(out / row.path) == jpeg) << row.path;
            EXPECT_NE(checked.out.find("# not checked\t" + row.path + "\t" + why + "\n"), std::string::npos)
                << checked.out;
            EXPECT_NE(recovered.out.find("# not checked\t" + row.path + "\t" + why + "\n"), std::string::npos)
                << recovered.out;
        }
        EXPECT_EQ(files, 1) << recovered.out;
        EXPECT_NE(recovered.out.find("# damaged 0 files"), std::string::npos) << recovered.out;
        EXPECT_NE(recovered.out.find("# not checked 1 files"), std::string::npos) << recovered.out;
    }
}

// An intact PDF that fills its last sector exactly: a comment after its
// header line makes up the room, every offset moved by it.
Bytes PdfFillingItsSectors() {
    const Bytes sample = qvtest::MakePdfSample(2, 0, false, true);
    const std::string text(sample.begin(), sample.end());
    const std::size_t body = text.find('\n', text.find('\n') + 1) + 1;  // after the header's two lines
    for (std::size_t filler = 2;; ++filler) {
        const std::size_t shift = filler + 2;  // "%", the filler, "\n"
        std::string out = text.substr(0, body) + "%" + std::string(filler, 'f') + "\n";
        std::size_t from = body;
        const std::size_t xref = text.rfind("\nxref\n") + 6;
        out += text.substr(from, xref - from);
        from = xref;
        // The table's entries: "0000000123 00000 n \n", each in use moved.
        out += text.substr(from, text.find('\n', from) + 1 - from);  // "0 N"
        from = text.find('\n', from) + 1;
        while (text.compare(from, 7, "trailer") != 0) {
            std::string entry = text.substr(from, 20);
            if (entry[17] == 'n') {
                char moved[11];
                std::snprintf(moved, sizeof moved, "%010zu", std::stoul(entry.substr(0, 10)) + shift);
                entry.replace(0, 10, moved);
            }
            out += entry;
            from += 20;
        }
        const std::size_t startxref = text.rfind("startxref\n") + 10;
        out += text.substr(from, startxref - from);
        const std::size_t numberEnd = text.find('\n', startxref);
        out += std::to_string(std::stoul(text.substr(startxref, numberEnd - startxref)) + shift);
        out += text.substr(numberEnd);
        if (out.size() % 512 == 0) return Bytes(out.begin(), out.end());
    }
}

// A carved PDF whose carver found it cut, though the bytes it holds check as
// a whole PDF: it fills its sectors up to a volume's first sector, and its
// end-marker search runs on into the volume, where a file's own end-marker
// line places its end; the volume's sectors are not the PDF's, so it is cut
// where they begin. Its row, the damaged line and the totals all call it
// damaged, with and without the recovery, and its bytes are written as the
// device holds them.
TEST(CarvedContentCheckQvscan, ACarvedFileFoundCutIsDamagedInItsRowAndInTheTotalsThoughItsBytesCheckWhole) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy");
    qvtest::TempDir dir("qvcarvedcut");
    const Bytes pdf = PdfFillingItsSectors();
    const fs::path volume = dir / "volume.img", note = dir / "note.ps", image = dir / "cut.img";
    const std::string ps = "%!PS\n" + qvtest::SampleText(3000, 8) + "\n%%EOF\n";
    ASSERT_TRUE(qvtest::RunTool({"mkfs.fat", "-C", "-F", "16", "-S", "512", "-s", "1", "-n", "AFTER",
                                 volume.string(), "8192"})
                    .Ok());
    ASSERT_TRUE(qvtest::WriteFileBytes(note, Bytes(ps.begin(), ps.end())));
    ASSERT_TRUE(qvtest::RunTool({"mcopy", "-i", volume.string(), note.string(), "::/NOTE.PS"}).Ok());
    Bytes bytes(64 * 512, 0);
    bytes.insert(bytes.end(), pdf.begin(), pdf.end());
    const Bytes v = qvtest::ReadFileBytes(volume);
    bytes.insert(bytes.end(), v.begin(), v.end());
    ASSERT_TRUE(qvtest::WriteFileBytes(image, bytes));

    for (const bool recover : {false, true}) {
        SCOPED_TRACE(recover ? "checked and recovered" : "checked");
        const fs::path out = dir / "out" / (recover ? "recovered" : "checked");
        std::vector<std::string> args{QVSCAN_PATH, "deep", image.string(), "--check"};
        if (recover) {
            args.push_back("--recover");
            args.push_back(out.string());
        }
        const qvtest::ToolRun run = qvtest::RunTool(args);
        // A damaged file written makes the recovery's status 1.
        ASSERT_EQ(run.exitCode, recover ? 1 : 0) << run.Describe();
        std::vector<qvtest::ListingRow> pdfs;
        for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out))
            if (row.path.ends_with(".pdf") || row.path.ends_with(".PDF")) pdfs.push_back(row);
        ASSERT_EQ(pdfs.size(), 1u) << run.out;
        const qvtest::ListingRow& row = pdfs.front();
        EXPECT_EQ(row.size, static_cast<std::int64_t>(pdf.size())) << run.out;
        EXPECT_EQ(row.state, "live,damaged") << run.out;
        EXPECT_NE(run.out.find("# damaged\t" + row.path + "\t"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("records show it incomplete"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("# checked the files whose bytes decide whether they are whole: 0 whole, 1 damaged, "
                               "0 not checked\n"),
                  std::string::npos)
            << run.out;
        if (recover) {
            EXPECT_TRUE(qvtest::ReadFileBytes(out / row.path) == pdf) << row.path;
            EXPECT_NE(run.out.find("\n# damaged 1 files, 0 unreadable sectors written as zeros, 0 bytes missing\n"),
                      std::string::npos)
                << run.out;
        }
    }
}

#endif  // QVSCAN_PATH

}  // namespace
