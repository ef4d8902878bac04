// The gates of the slow-path analysers: a sector without the gate's byte is
// never offered to Match, so a gate that Match does not keep would lose
// files. Each gated analyser of the program is checked against a header it
// takes: with any other byte at the gate's offset, Match refuses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "carving/analysers/AllAnalysers.h"
#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/registry/SlowPathGates.h"
#include "engine/search/CRawFileInfo.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A sector of filler with `head` at its start and `more` at their offsets.
Bytes Header(const std::string& head, std::vector<std::pair<std::size_t, std::string>> more = {}) {
    Bytes s(512, 0x41);
    std::copy(head.begin(), head.end(), s.begin());
    for (const auto& [at, text] : more) std::copy(text.begin(), text.end(), s.begin() + static_cast<std::ptrdiff_t>(at));
    return s;
}

std::string Le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

struct GateCase {
    const char* name;
    std::function<std::unique_ptr<IRawFileAnalyser>()> make;
    Bytes sample;  // a header the analyser's Match takes
};

template <class T>
std::unique_ptr<IRawFileAnalyser> New() {
    return std::make_unique<T>();
}

std::vector<GateCase> Cases() {
    using namespace std::string_literals;
    return {
        {"3DS", New<File3DSAnalyser>, Header("MM"s + Le32(4000) + "\x02\x00\x0A\x00\x00\x00\x03\x00\x00\x00"s + "==" + Le32(2000))},
        {"3GP", New<File3GPAnalyser>, Header("\0\0\0\x18" "ftyp3gp4"s)},
        {"3GP, brand in capitals", New<File3GPAnalyser>, Header("\0\0\0\x18" "FTYP3GP5"s)},
        {"BMP", New<FileBMPAnalyser>, Header("BM"s + Le32(1078) + Le32(0) + Le32(54) + Le32(40))},
        {"EMF", New<FileEMFAnalyser>, Header(Le32(1), {{40, " EMF"}, {48, Le32(2000)}, {56, "\x01\x00\x00\x00"s}})},
        {"GZ", New<FileGZAnalyser>, Header("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03"s)},
        {"HTM", New<FileHTMAnalyser>, Header("<!DOCTYPE HTML PUBLIC")},
        {"HTM, small letters", New<FileHTMAnalyser>, Header("<html><body>")},
        {"Unicode HTM", New<FileUnicodeHTMAnalyser>, Header("\xFF\xFE<\0h\0"s)},
        {"LZH", New<FileLZHAnalyser>, Header("\x1E\x00-lh5-"s + Le32(100))},
        {"MDB", New<FileMDBAnalyser>, Header("\0\x01\0\0Standard Jet DB\0"s)},
        {"ACCDB", New<FileMDBAnalyser>, Header("\0\x01\0\0Standard ACE DB\0"s)},
        {"MNY", New<FileMNYAnalyser>, Header("\0\x01\0\0MSISAM Database"s)},
        {"MOV", New<FileMOVAnalyser>, Header("\0\0\0\x14" "ftypqt  "s)},
        {"MP3, tagged", New<FileMP3Analyser>, Header("ID3\x03\0\0\0\0\x02\0"s)},
        {"MP3, a frame", New<FileMP3Analyser>, Header("\xFF\xFB\x90\x64"s)},
        {"MP4", New<FileMP4Analyser>, Header("\0\0\0\x18" "ftypisom"s)},
        {"MP4, brand in capitals", New<FileMP4Analyser>, Header("\0\0\0\x18" "FTYPM4A "s)},
        {"SWF", New<FileSWFAnalyser>, Header("FWS\x06"s + Le32(300))},
        {"SWF, compressed", New<FileSWFAnalyser>, Header("CWS\x08"s + Le32(3000))},
        {"TAR", New<FileTARAnalyser>, Header("f0.bin", {{257, "ustar"}})},
        {"FLV", New<FileFLVAnalyser>, Header("FLV\x01\x05\0\0\0\x09"s)},
    };
}

}  // namespace

TEST(MatchGate, NoHeaderIsTakenWithoutItsGatesByte) {
    for (const GateCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto analyser = c.make();
        const MatchGate gate = analyser->Gate();
        ASSERT_FALSE(gate.bytes.empty());
        ASSERT_LT(gate.offset, c.sample.size());
        CRawFileInfo record;
        ASSERT_NE(analyser->Match(c.sample, &record), 0);
        EXPECT_NE(gate.bytes.find(static_cast<char>(c.sample[gate.offset])), std::string_view::npos);
        for (int v = 0; v < 256; ++v) {
            if (gate.bytes.find(static_cast<char>(v)) != std::string_view::npos) continue;
            Bytes changed = c.sample;
            changed[gate.offset] = static_cast<std::uint8_t>(v);
            CRawFileInfo other;
            EXPECT_EQ(analyser->Match(changed, &other), 0) << "byte " << v << " at " << gate.offset;
        }
    }
}

TEST(MatchGate, EverySlowPathAnalyserOfTheProgramHasAGateCheckedAbove) {
    // A gate added without a case here is not checked: each slow-path
    // analyser either has a case above or no gate.
    RawAnalyserRegistry registry;
    registry.RebuildActiveList(nullptr);
    std::vector<const std::type_info*> checked;
    for (const GateCase& c : Cases()) {
        const auto analyser = c.make();
        checked.push_back(&typeid(*analyser));
    }
    for (const auto& analyser : registry.GetAnalyserList(false)) {
        if (analyser->Gate().bytes.empty()) continue;
        const std::type_info& type = typeid(*analyser);
        const bool has = std::any_of(checked.begin(), checked.end(), [&](auto* t) { return *t == type; });
        EXPECT_TRUE(has) << type.name();
    }
}

namespace {

// Counts the sectors it is asked about and takes each of them.
class Counting final : public IRawFileAnalyser {
public:
    explicit Counting(MatchGate gate) : gate_(gate) {}
    int Match(SectorView, CRawFileInfo*) override { return ++asked, 1; }
    MatchGate Gate() const override { return gate_; }
    int asked = 0;

private:
    MatchGate gate_;
};

}  // namespace

TEST(MatchGate, TheGatesOfferASectorOnlyToTheAnalysersWhoseByteItHolds) {
    std::vector<std::unique_ptr<IRawFileAnalyser>> list;
    list.push_back(std::make_unique<Counting>(MatchGate{4, "fF"}));
    list.push_back(std::make_unique<Counting>(MatchGate{257, "u"}));
    list.push_back(std::make_unique<Counting>(MatchGate{}));  // no gate
    auto count = [&](std::size_t i) { return static_cast<Counting&>(*list[i]).asked; };
    SlowPathGates gates;
    gates.Build(list);
    auto take = [](IRawFileAnalyser& a) { return a.Match({}, nullptr) != 0; };

    Bytes sector(512, 0x41);
    EXPECT_EQ(gates.Find(sector, take), list[2].get());  // only the analyser without a gate
    EXPECT_EQ(count(0) + count(1), 0);
    sector[257] = 'u';
    EXPECT_EQ(gates.Find(sector, take), list[1].get());
    sector[4] = 'F';
    EXPECT_EQ(gates.Find(sector, take), list[0].get());  // the list's order
    EXPECT_EQ(count(0), 1);
    EXPECT_EQ(count(1), 1);
    // A view too short to hold the gate's byte is left to Match.
    const Bytes shortView(100, 0x41);
    EXPECT_EQ(gates.Find(shortView, take), list[1].get());
    EXPECT_EQ(count(2), 1);
}
