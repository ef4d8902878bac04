/*
 * Runs content-check cases through the carving services and makes the damaged inputs for them. The
 * damage helpers take their input by value and return the changed copy, so calls can be nested and
 * one sample can serve many cases.
 */
#include "tests/carving/ContentCheckCases.h"

#include <algorithm>

#include "carving/RegisterCarving.h"
#include "engine/search/ScanContext.h"

namespace qvtest {

ContentCheckResult CheckBytes(const FileBytes& bytes) {
    // Built on the first call and shared by all later ones; only the source is new each time.
    static const CarvingServices services = MakeCarvingServices();
    MemoryContentSource source(bytes);
    return services.CheckContent(source);
}

void ExpectCases(const std::vector<ContentCase>& cases, const std::string& format) {
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ContentCheckResult result = CheckBytes(c.bytes);
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(result.format, format);
        if (c.verdict == ContentVerdict::kStructureOnly) {
            // Here -1 is a demand, no unknown tail, while for a broken file it skips the position
            // check.
            if (c.stopsFrom < 0) {
                EXPECT_EQ(result.unknownTailAt, -1);
                continue;
            }
            EXPECT_GE(result.unknownTailAt, c.stopsFrom);
            EXPECT_LE(result.unknownTailAt, c.stopsTo);
            continue;
        }
        if (c.verdict != ContentVerdict::kBroken) continue;
        if (c.stopsFrom < 0) continue;
        EXPECT_GE(result.stopsAt, c.stopsFrom);
        EXPECT_LE(result.stopsAt, c.stopsTo);
    }
}

FileBytes Flipped(FileBytes bytes, std::size_t at) {
    // Uses at(), so an offset outside the sample throws.
    bytes.at(at) = static_cast<std::uint8_t>(~bytes.at(at));
    return bytes;
}

FileBytes Cut(FileBytes bytes, std::size_t size) {
    // The minimum keeps a size past the end from growing the copy with zeros.
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

FileBytes Overwritten(FileBytes bytes, std::size_t at, const FileBytes& block) {
    // Stops at the end of the copy, whose length never changes.
    for (std::size_t i = 0; i < block.size() && at + i < bytes.size(); ++i) bytes[at + i] = block[i];
    return bytes;
}

FileBytes Followed(FileBytes bytes, const FileBytes& block) {
    bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

FileBytes Noise(std::size_t size, std::uint32_t seed) {
    FileBytes out(size);
    for (std::uint8_t& b : out) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the low bits of such a generator repeat quickly. Seed 1 becomes
        // 0x41C67EA6 and gives 0xC6.
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return out;
}

FileBytes Zeros(std::size_t size) { return FileBytes(size, 0); }

}  // namespace qvtest
