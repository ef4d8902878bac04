// The scan-result file container: header, sections, block coding and the
// error codes, checked against the bytes on disk.
#include <gtest/gtest.h>

#include "engine/rsf/CRSDataEx.h"
#include "engine/rsf/Crc16.h"
#include "tests/engine/rsf/RsfTestFiles.h"

#include <functional>
#include <string>

namespace {

using namespace rsf_test;

// Writes small container files with CRSDataEx or its base CRSData and looks at them from two
// sides: as raw bytes, through ReadAll, Le32 and ParseSections, and through another object opened
// for reading. A file is made by Open, WriteHeader, then BeginSection, Write and EndSection for a
// section, and Close at the end. For refusals, a finished file is read as bytes, altered or cut,
// and written back before a reader opens it. CodeOf turns a raised error into a number that can be
// compared.
const RSSectionId kIdA = MakeRsfGuid(0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8});
const RSSectionId kIdB = MakeRsfGuid(0xAAAAAAAA, 0xBBBB, 0xCCCC, {8, 7, 6, 5, 4, 3, 2, 1});

struct SectionData {
    RSSectionId id;
    Bytes data;
};

// Returns void because the ASSERT macros need that. A section's data goes out in a single Write.
void WriteRsf(const fs::path& p, const std::vector<SectionData>& sections, std::uint32_t version = 1) {
    CRSDataEx w(CRSData::kWrite);
    ASSERT_EQ(w.Open(p.c_str(), 1), 1);
    RsfFileHeader h;
    h.version = version;
    ASSERT_EQ(w.WriteHeader(h), 1);
    for (const auto& s : sections) {
        w.BeginSection(s.id);
        // An empty section gets no Write, so BeginSection and EndSection alone must produce a
        // section of length 0.
        if (!s.data.empty()) w.Write(s.data.data(), static_cast<std::uint32_t>(s.data.size()));
        w.EndSection();
    }
    ASSERT_EQ(w.Close(), 1);
}

// Raises and returns the code, or -1 when nothing was raised.
int CodeOf(const std::function<void()>& f) {
    // Only IRSException becomes a code; an exception of another type passes through and fails the
    // test.
    try {
        f();
    } catch (const IRSException& e) {
        return e.GetCode();
    }
    return -1;
}

class RsfContainer : public testing::Test {
protected:
    // Must stay declared before file, whose initializer uses it: members are initialized in the
    // order of their declaration.
    qvtest::TempDir dir;
    fs::path file = dir / "scan.rsf";
};

TEST_F(RsfContainer, HeaderCarriesTagAndCheckOverItsBytes) {
    WriteRsf(file, {});
    Bytes b = ReadAll(file);
    // 32 bytes of fixed fields and the 100-byte name field; with no sections nothing follows.
    ASSERT_EQ(b.size(), 132u);
    EXPECT_EQ(Le32(b, 16), 8000u);
    Bytes zeroed = b;
    // The check is computed with its own four bytes at 20 to 23 set to zero, so they must be
    // cleared before the sum is repeated. The 16-bit result fills a 32-bit field whose upper half
    // stays zero.
    PutLe32(zeroed, 20, 0);
    EXPECT_EQ(Le32(b, 20), Crc16(zeroed.data(), zeroed.size(), 0x8005));
    EXPECT_EQ(Le32(b, 24), 1u);

    CRSDataEx r(CRSData::kRead);
    ASSERT_EQ(r.Open(file.c_str(), 0), 1);
    EXPECT_EQ(r.IsValidFile(), 1);
    RsfFileHeader h;
    EXPECT_EQ(r.ReadHeader(h), 1);
    EXPECT_EQ(r.GetVersion(), 1);
}

TEST_F(RsfContainer, AnyChangedByteOutsideTheCheckFailsTheHeader) {
    WriteRsf(file, {});
    const Bytes good = ReadAll(file);
    for (std::size_t at = 0; at < 132; ++at) {
        // The check field is left to the separate case below; the other 128 bytes are each tried
        // with their lowest bit flipped.
        if (at >= 20 && at < 24) continue;
        Bytes bad = good;
        bad[at] ^= 0x01;
        WriteAll(file, bad);
        CRSDataEx r(CRSData::kRead);
        ASSERT_EQ(r.Open(file.c_str(), 0), 1);
        RsfFileHeader h;
        // ReadHeader reports a bad header by returning 0 and does not raise, unlike GetVersion and
        // GetName in the tests below.
        EXPECT_EQ(r.ReadHeader(h), 0) << "byte " << at;
    }
    // The check field itself may hold anything only when it matches.
    Bytes bad = good;
    bad[21] ^= 0x80;
    WriteAll(file, bad);
    CRSDataEx r(CRSData::kRead);
    ASSERT_EQ(r.Open(file.c_str(), 0), 1);
    RsfFileHeader h;
    EXPECT_EQ(r.ReadHeader(h), 0);
}

TEST_F(RsfContainer, VersionsAboveFourAreRefused) {
    struct Case {
        std::uint32_t version;
        int expectVersion;  // or -1 when 2 is raised
    };
    for (Case c : {Case{1, 1}, Case{4, 4}, Case{5, -1}, Case{0x7FFFFFFF, -1}}) {
        SCOPED_TRACE(c.version);
        {
            CRSDataEx w(CRSData::kWrite);
            ASSERT_EQ(w.Open(file.c_str(), 1), 1);
            ASSERT_EQ(w.WriteHeader(RsfFileHeader{}), 1);
            // Versions 1 and 4 take the same path and are accepted, so the refusal of 5 comes from
            // its value and not from a check left stale by SetVersion.
            ASSERT_EQ(w.SetVersion(static_cast<int>(c.version)), 1);
            ASSERT_EQ(w.Close(), 1);
        }
        CRSDataEx r(CRSData::kRead);
        ASSERT_EQ(r.Open(file.c_str(), 0), 1);
        // Starts at -1 so that a call that raises nothing but sets nothing cannot pass for a
        // version.
        int got = -1;
        int code = CodeOf([&] { got = r.GetVersion(); });
        if (c.expectVersion < 0) {
            EXPECT_EQ(code, kRSBadHeader);
        } else {
            EXPECT_EQ(code, -1);
            EXPECT_EQ(got, c.expectVersion);
        }
    }
}

TEST_F(RsfContainer, LongNameIsCutToTheFieldAndReadIntoSmallBuffers) {
    std::string name(120, 'n');
    // The letters run through the alphabet, so a name read from a shifted position would differ
    // from the expected one.
    for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<char>('a' + i % 26);
    {
        CRSDataEx w(CRSData::kWrite);
        ASSERT_EQ(w.Open(file.c_str(), 1), 1);
        ASSERT_EQ(w.WriteHeader(RsfFileHeader{}), 1);
        ASSERT_EQ(w.SetName(name.c_str()), 1);
        ASSERT_EQ(w.Close(), 1);
    }
    Bytes b = ReadAll(file);
    // A name that fills the field is stored without a terminator: all 100 bytes from 32 to 131 are
    // letters.
    EXPECT_EQ(Le32(b, 28), 100u);
    EXPECT_EQ(std::string(b.begin() + 32, b.begin() + 132), name.substr(0, 100));

    CRSDataEx r(CRSData::kRead);
    ASSERT_EQ(r.Open(file.c_str(), 0), 1);
    char small[10];
    // Filled with x so that a terminator found later must have been put there by GetName.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(r.GetName(small, sizeof small), 1);
    // Ten bytes hold nine letters and the terminator.
    EXPECT_EQ(std::string(small), name.substr(0, 9));
    char big[200];
    EXPECT_EQ(r.GetName(big, sizeof big), 1);
    // The file holds no terminator for this name, so GetName must add one after the 100th letter.
    EXPECT_EQ(std::string(big), name.substr(0, 100));
    // A null buffer or a size of 0 is answered with 0 and raises nothing.
    EXPECT_EQ(r.GetName(nullptr, 10), 0);
    EXPECT_EQ(r.GetName(big, 0), 0);
}

TEST_F(RsfContainer, ShortNameKeepsItsTerminatorAndNameLengthAbove100IsRaised) {
    {
        CRSDataEx w(CRSData::kWrite);
        ASSERT_EQ(w.Open(file.c_str(), 1), 1);
        RsfFileHeader h;
        h.version = 1;
        ASSERT_EQ(w.WriteHeader(h), 1);
        ASSERT_EQ(w.SetName("disk 0"), 1);
        ASSERT_EQ(w.Close(), 1);
    }
    // Six characters and the terminator, which counts as long as it fits in the field.
    EXPECT_EQ(Le32(ReadAll(file), 28), 7u);
    {
        CRSDataEx r(CRSData::kRead);
        ASSERT_EQ(r.Open(file.c_str(), 0), 1);
        char buf[32];
        EXPECT_EQ(r.GetName(buf, sizeof buf), 1);
        EXPECT_STREQ(buf, "disk 0");
    }
    // A valid check over a name length of 101.
    {
        CRSDataEx w(CRSData::kWrite);
        ASSERT_EQ(w.Open(file.c_str(), 1), 1);
        RsfFileHeader h;
        h.version = 1;
        // WriteHeader does not refuse the length and puts a matching check over it, so the reader
        // has to reject the length itself.
        h.nameLength = 101;
        ASSERT_EQ(w.WriteHeader(h), 1);
        ASSERT_EQ(w.Close(), 1);
    }
    CRSDataEx r(CRSData::kRead);
    ASSERT_EQ(r.Open(file.c_str(), 0), 1);
    char buf[32];
    EXPECT_EQ(CodeOf([&] { r.GetName(buf, sizeof buf); }), kRSBadHeader);
}

TEST_F(RsfContainer, BlocksAreCompressedOnlyWhenSmallerAndCutAt4096) {
    Bytes zeros(4096, 0);
    Bytes noise = Noise(4096);
    Bytes mixed = Noise(10000, 5);
    for (std::size_t i = 0; i < mixed.size(); i += 3) mixed[i] = 0;  // compresses somewhat
    WriteRsf(file, {{kIdA, zeros}, {kIdB, noise}, {kRsfFileTreeSection, mixed}});

    auto sections = ParseSections(ReadAll(file));
    ASSERT_EQ(sections.size(), 3u);
    // All-zero block: stored compressed.
    ASSERT_EQ(sections[0].blocks.size(), 1u);
    // The top bit of the prefix marks a compressed block. The low 12 bits hold the stored size
    // less one, so they cover 1 to 4096, and a full raw block has 0x0FFF.
    EXPECT_TRUE(sections[0].blocks[0].prefix & 0x8000);
    EXPECT_EQ((sections[0].blocks[0].prefix & 0xFFF) + 1u, sections[0].blocks[0].stored.size());
    EXPECT_LT(sections[0].blocks[0].stored.size(), 100u);
    EXPECT_EQ(sections[0].Content(), zeros);
    // Incompressible block: stored raw with prefix 0x0FFF.
    ASSERT_EQ(sections[1].blocks.size(), 1u);
    EXPECT_EQ(sections[1].blocks[0].prefix, 0x0FFF);
    EXPECT_EQ(sections[1].blocks[0].stored, noise);
    // The section length counts the two prefix bytes as well: 2 + 4096.
    EXPECT_EQ(sections[1].length, 4098u);
    // 10000 bytes: 4096, 4096, 1808.
    ASSERT_EQ(sections[2].blocks.size(), 3u);
    EXPECT_EQ(sections[2].blocks[0].content.size(), 4096u);
    EXPECT_EQ(sections[2].blocks[1].content.size(), 4096u);
    EXPECT_EQ(sections[2].blocks[2].content.size(), 1808u);
    EXPECT_EQ(sections[2].Content(), mixed);
    // The three bits between the flag and the size stay zero; a reader refuses a block that has
    // one of them set.
    for (const auto& s : sections)
        for (const auto& b : s.blocks) EXPECT_EQ(b.prefix & 0x7000, 0);
}

TEST_F(RsfContainer, SectionsRoundTripInAnyOrderAndReadSize) {
    Bytes large = Noise(1300000, 9);  // several flushes of the 512 KiB buffer
    // Every second byte is constant within a block of 4096 and changes with the next, so the data
    // compresses and two swapped neighbours would be noticed.
    for (std::size_t i = 0; i < large.size(); i += 2) large[i] = static_cast<std::uint8_t>(i >> 12);
    Bytes small = {1, 2, 3, 4, 5};
    Bytes second = Noise(7000, 4);
    // kIdA appears twice to show which one a reader finds, and kIdB has no data at all.
    WriteRsf(file, {{kIdA, small}, {kRsfFileTreeSection, large}, {kIdA, second}, {kIdB, {}}});

    auto sections = ParseSections(ReadAll(file));
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[1].Content(), large);
    // A flush of the buffer must not end a block early: 1300000 bytes make 317 full blocks and a
    // last one of 1568.
    for (std::size_t i = 0; i + 1 < sections[1].blocks.size(); ++i)
        EXPECT_EQ(sections[1].blocks[i].content.size(), 4096u);  // only the last block is short
    EXPECT_EQ(sections[3].length, 0u);

    CRSDataEx r(CRSData::kRead);
    ASSERT_EQ(r.Open(file.c_str(), 0), 1);
    // The steps read byte by byte, across block borders (777 does not divide 4096), exactly by
    // block, over many blocks, and all at once.
    for (std::uint32_t step : {1u, 777u, 4096u, 70000u, 1300000u}) {
        SCOPED_TRACE(step);
        // Each pass starts the section anew from its first byte, although the pass before went on
        // to another section of the file.
        r.BeginSection(kRsfFileTreeSection);
        // This is the stored length, with prefixes and compressed sizes, and not the number of
        // content bytes.
        EXPECT_EQ(r.GetSectionLength(), sections[1].length);
        Bytes got(large.size());
        for (std::size_t at = 0; at < got.size(); at += step)
            r.Read(got.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(step, got.size() - at)));
        EXPECT_EQ(got, large);
        // The first of two sections with one identifier is the one found.
        r.BeginSection(kIdA);
        Bytes five(5);
        r.Read(five.data(), 5);
        EXPECT_EQ(five, small);
        r.EndSection();
    }
    r.BeginSection(kIdB);
    EXPECT_EQ(r.GetSectionLength(), 0u);
    std::uint8_t byte;
    // An empty section can be opened, but reading even one byte from it raises.
    EXPECT_EQ(CodeOf([&] { r.Read(&byte, 1); }), kRSBadData);
}

TEST_F(RsfContainer, MisuseAndMissingDataRaiseTheirCodes) {
    WriteRsf(file, {{kIdA, {1, 2, 3, 4, 5}}});
    CRSDataEx r(CRSData::kRead);
    ASSERT_EQ(r.Open(file.c_str(), 0), 1);
    // The writer needs a path of its own, as the reader holds the first file open.
    CRSDataEx w(CRSData::kWrite);
    ASSERT_EQ(w.Open((dir / "other.rsf").c_str(), 1), 1);
    ASSERT_EQ(w.WriteHeader(RsfFileHeader{}), 1);
    std::uint8_t buf[16] = {};
    char name[8];

    struct Case {
        const char* what;
        std::function<void()> call;
        int code;
    };
    // The rows share r and w and must run in this order: the section-length row, for one, relies
    // on the EndSection of the row before. The lambdas only run in the loop below, not while the
    // table is built.
    const Case cases[] = {
        {"reading 6 bytes of a 5-byte section",
         [&] { r.BeginSection(kIdA); r.Read(buf, 6); }, kRSBadData},
        {"a section not in the file", [&] { r.BeginSection(kIdB); }, kRSSectionMissing},
        {"Read with no open section", [&] { r.EndSection(); r.Read(buf, 1); }, kRSNoSection},
        {"section length with no open section", [&] { r.GetSectionLength(); }, kRSNoSection},
        {"Write on a reader", [&] { r.BeginSection(kIdA); r.Write(buf, 1); }, kRSWrongMode},
        {"SetVersion on a reader", [&] { r.SetVersion(2); }, kRSWrongMode},
        {"SetName on a reader", [&] { r.SetName("x"); }, kRSWrongMode},
        {"Read on a writer", [&] { w.BeginSection(kIdA); w.Read(buf, 1); }, kRSWrongMode},
        {"GetVersion on a writer", [&] { w.GetVersion(); }, kRSWrongMode},
        {"GetName on a writer", [&] { w.GetName(name, sizeof name); }, kRSWrongMode},
        {"Write with no open section", [&] { w.EndSection(); w.Write(buf, 1); }, kRSNoSection},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
    w.Abandon();
}

TEST_F(RsfContainer, CorruptOrCutBlocksAreErrorsNotContent) {
    Bytes text(9000);
    // Twelve characters repeated over 9000 bytes compress well, which the first two kinds of
    // damage need.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>("scan result "[i % 12]);
    WriteRsf(file, {{kIdA, text}});
    const Bytes good = ReadAll(file);
    auto sections = ParseSections(good);
    ASSERT_EQ(sections.size(), 1u);
    // Stops here if the first block is raw, because then there would be no deflate data or zlib
    // check to damage.
    ASSERT_TRUE(sections[0].blocks[0].prefix & 0x8000);
    // The content starts 36 bytes into the section. Its first two bytes are the block prefix, low
    // byte first, so the stored data begins at data + 2.
    const std::size_t data = sections[0].offset + 36;

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // Setting 0x10 in the high prefix byte sets bit 0x1000. Prefix 0x0FFF claims 4096 raw bytes,
    // more than this compressed section holds. The last stored byte belongs to the checksum that
    // ends a zlib stream.
    const Case cases[] = {
        {"deflate data damaged", [&](Bytes& b) { b[data + 2 + 4] ^= 0xFF; b[data + 2 + 5] ^= 0xFF; }},
        {"zlib check damaged", [&](Bytes& b) { b[data + 2 + sections[0].blocks[0].stored.size() - 1] ^= 0x55; }},
        {"reserved prefix bits set", [&](Bytes& b) { b[data + 1] |= 0x10; }},
        {"stored length past the section", [&](Bytes& b) { b[data] = 0xFF; b[data + 1] = 0x0F; }},
        {"file cut inside the section", [&](Bytes& b) { b.resize(b.size() - 3); }},
        {"section length larger than the file", [&](Bytes& b) { PutLe32(b, sections[0].offset + 32, 0x7FFFFFFF); b.resize(b.size() - 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        c.damage(bad);
        WriteAll(file, bad);
        CRSDataEx r(CRSData::kRead);
        ASSERT_EQ(r.Open(file.c_str(), 0), 1);
        Bytes got(text.size());
        // BeginSection and Read share one call, so the error may come from either. The whole text
        // is read because the cut at the end only touches the last block.
        EXPECT_EQ(CodeOf([&] { r.BeginSection(kIdA); r.Read(got.data(), static_cast<std::uint32_t>(got.size())); }),
                  kRSBadData);
    }
}

}  // namespace

namespace {

TEST_F(RsfContainer, BaseClassKeepsSectionDataUnblocked) {
    Bytes data = Noise(600000, 8);  // more than one 512 KiB buffer
    {
        CRSData w(CRSData::kWrite);
        ASSERT_EQ(w.Open(file.c_str(), 1), 1);
        ASSERT_EQ(w.WriteHeader(RsfFileHeader{}), 1);
        w.BeginSection(kIdA);
        // Two writes of unequal size, the second alone larger than the buffer, must join without a
        // gap.
        w.Write(data.data(), 1000);
        w.Write(data.data() + 1000, static_cast<std::uint32_t>(data.size() - 1000));
        w.EndSection();
        ASSERT_EQ(w.Close(), 1);
    }
    Bytes file_bytes = ReadAll(file);
    // Header, 36 bytes of section head and the data, 600168 bytes in all; block prefixes would
    // make the file longer.
    ASSERT_EQ(file_bytes.size(), 132 + 36 + data.size());
    EXPECT_EQ(Le32(file_bytes, 132 + 32), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file_bytes.begin() + 168));

    CRSData r(CRSData::kRead);
    ASSERT_EQ(r.Open(file.c_str(), 0), 1);
    r.BeginSection(kIdA);
    Bytes got(data.size());
    // Splitting the read at 70000 checks that the second one goes on where the first stopped.
    r.Read(got.data(), 70000);
    r.Read(got.data() + 70000, static_cast<std::uint32_t>(data.size() - 70000));
    EXPECT_EQ(got, data);
    // The section is used up, so one more byte raises the same code as with the blocked format.
    EXPECT_EQ(CodeOf([&] { r.Read(got.data(), 1); }), kRSBadData);
}

}  // namespace
