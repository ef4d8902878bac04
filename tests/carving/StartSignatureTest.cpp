// How a file's first bytes stand to the type its name promises: the test the
// check of shared clusters asks of each claimant's first cluster.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "carving/RegisterCarving.h"
#include "carving/registry/StartSignatureCheck.h"
#include "engine/search/CRawFileInfo.h"

namespace {

// The head may be at most 512 bytes, as it is copied over a sector of fixed size.
std::vector<std::uint8_t> Sector(std::initializer_list<std::uint8_t> head) {
    std::vector<std::uint8_t> s(512, 0x41);
    std::copy(head.begin(), head.end(), s.begin());
    return s;
}

// Copies the text without its terminating zero, so spaces follow it directly.
std::vector<std::uint8_t> Text(const char* head) {
    std::vector<std::uint8_t> s(512, 0x20);
    std::memcpy(s.data(), head, std::strlen(head));
    return s;
}

// Takes any bytes it is asked about (it trusts the caller to have checked its
// key) and names a sub-format.
class TrustsItsKey final : public IRawFileAnalyser {
public:
    // Registered under 35 while its match reports 136, so the test can tell the analyser's own
    // type from the sub-format it names.
    TrustsItsKey() : IRawFileAnalyser(35) {}
    int Match(SectorView, CRawFileInfo* record) override {
        record->SetTypeId(136);
        return 1;
    }
};

// Has no row in the key table, so it is asked about any bytes and must decide by itself.
class KeylessMatch final : public IRawFileAnalyser {
public:
    explicit KeylessMatch(std::uint8_t first) : IRawFileAnalyser(11), first_(first) {}
    int Match(SectorView s, CRawFileInfo* record) override {
        // The empty check comes first, since s[0] needs at least one byte.
        if (s.empty() || s[0] != first_) return 0;
        record->SetTypeId(11);
        return 1;
    }

private:
    std::uint8_t first_;
};

class Throws final : public IRawFileAnalyser {
public:
    Throws() : IRawFileAnalyser(77) {}
    // Throws an int, which a handler for std::exception would not catch.
    int Match(SectorView, CRawFileInfo*) override { throw 1; }
};

}  // namespace

// The throwing analyser heads the list, so the answers below also show that its exception does not
// keep the later ones from being asked.
TEST(StartSignature, KeysAreCheckedBeforeMatchAndSubFormatsCountAsTheirAnalysers) {
    AnalyserList list;
    list.push_back(std::make_unique<Throws>());
    list.push_back(std::make_unique<TrustsItsKey>());
    list.push_back(std::make_unique<KeylessMatch>(0x42));
    // The row ties the key to its analyser by class, so TrustsItsKey may be asked only about
    // sectors that open with these four bytes.
    const MagicRow keys[] = {{MagicKey(0xFF, 0xD8, 0xFF, 0xE0), nullptr, &typeid(TrustsItsKey)}};
    const auto keyed = Sector({0xFF, 0xD8, 0xFF, 0xE0});
    const auto keyless = Sector({0x42, 0x22, 0x33, 0x44});
    const auto neither = Sector({0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(StartSignatureOf(list, keyed, 35, keys), StartSignature::kAsNamed);
    EXPECT_EQ(StartSignatureOf(list, keyed, 136, keys), StartSignature::kAsNamed) << "the sub-format it names";
    EXPECT_EQ(StartSignatureOf(list, keyed, 11, keys), StartSignature::kOtherFormat);
    // KeylessMatch takes the 0x42 sector. Had TrustsItsKey been asked despite the missing key, it
    // would have accepted too and the answer would be kAsNamed.
    EXPECT_EQ(StartSignatureOf(list, keyless, 35, keys), StartSignature::kOtherFormat) << "no key: not asked";
    EXPECT_EQ(StartSignatureOf(list, neither, 35, keys), StartSignature::kUndecided);
    EXPECT_EQ(StartSignatureOf(list, neither, 77, keys), StartSignature::kUndecided) << "a throw is no match";
    // A type no analyser stands for tells nothing, whatever opens the bytes.
    EXPECT_EQ(StartSignatureOf(list, keyed, 99, keys), StartSignature::kUndecided);
    EXPECT_EQ(StartSignatureOf(list, keyed, 0, keys), StartSignature::kUndecided);
    // Two bytes are fewer than the key's four. Taking them for a partial key would let
    // TrustsItsKey match and give kOtherFormat for type 11.
    const std::array<std::uint8_t, 2> tiny = {0xFF, 0xD8};
    EXPECT_EQ(StartSignatureOf(list, tiny, 11, keys), StartSignature::kUndecided);
}

// Runs the same check through the services the scan receives, with real analysers and types looked
// up from file names.
TEST(StartSignature, HandedToTheScanWithTheNameLookup) {
    const CarvingServices services = MakeCarvingServices();
    const auto type = [&](const char* name) {
        return services.typeIdFromName.FromName(name, static_cast<int>(std::strlen(name)));
    };
    const auto jpeg = Sector({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00});
    const auto pdf = Text("%PDF-1.4\n");
    const auto noise = Sector({0x13, 0x57, 0x9B, 0xDF});
    struct Case {
        const std::vector<std::uint8_t>* bytes;
        const char* name;
        StartSignature expected;
    };
    // The PDF bytes are recognised under "b.pdf" yet undecided under "a.bin" and "no extension":
    // without a type the analysers stand for, a name cannot be contradicted. Noise under "a.jpg"
    // is undecided too, as unrecognised bytes do not count as another format.
    const Case cases[] = {
        {&jpeg, "A.JPG", StartSignature::kAsNamed},       {&jpeg, "b.pdf", StartSignature::kOtherFormat},
        {&pdf, "b.pdf", StartSignature::kAsNamed},        {&pdf, "a.jpg", StartSignature::kOtherFormat},
        {&noise, "a.jpg", StartSignature::kUndecided},    {&pdf, "a.bin", StartSignature::kUndecided},
        {&pdf, "no extension", StartSignature::kUndecided},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(services.StartSignatureOf(*c.bytes, type(c.name)), c.expected);
    }
    // With no bytes at all there is nothing to compare, even for a name whose type is known.
    EXPECT_EQ(services.StartSignatureOf({}, type("a.jpg")), StartSignature::kUndecided);
}
