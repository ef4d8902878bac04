#include "storage/DiskSamples.h"

#include "storage/volumes/MountWrittenBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Whether the sector holds more than one byte value over and over.
bool HasContent(const unsigned char* sector, std::size_t size) {
    return size > 1 && std::memcmp(sector, sector + 1, size - 1) != 0;
}

}  // namespace

std::uint64_t DiskSamples::Next() {
    // splitmix64: the draws need no more than to be even.
    std::uint64_t z = (m_random += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double DiskSamples::Uniform() {
    // In (0, 1]: the logarithm below never meets 0.
    return static_cast<double>((Next() >> 11) + 1) * 0x1.0p-53;
}

double DiskSamples::Reservoir::Bound(std::size_t most) const {
    if (kept.size() < most) return 1.0;
    double highest = 0.0;
    for (const Sample& s : kept) highest = std::max(highest, s.key);
    return highest;
}

double DiskSamples::Threshold() const {
    // Every sector is looked at until kWithContent sectors with content are
    // kept (the first with content among them).
    const double content = m_content.Bound(kWithContent);
    if (content >= 1.0) return 1.0;
    const double oneByte = m_oneByte.kept.size() < kOfOneByte ? kLeastLookedAt : m_oneByte.Bound(kOfOneByte);
    return std::max(content, oneByte);
}

void DiskSamples::Offer(Reservoir& r, Reservoir& other, std::size_t most, std::int64_t sector,
                        const unsigned char* bytes, std::size_t size, double key) {
    // A sector read again whose bytes changed kind leaves the other kind.
    std::erase_if(other.kept, [&](const Sample& s) { return s.sector == sector; });
    const auto held = std::find_if(r.kept.begin(), r.kept.end(), [&](const Sample& s) { return s.sector == sector; });
    if (held != r.kept.end()) {
        held->key = std::min(held->key, key);
        held->bytes.assign(bytes, bytes + size);
        return;
    }
    if (r.kept.size() < most) {
        r.kept.push_back(Sample{sector, {bytes, bytes + size}, key});
        return;
    }
    // The sample is the sectors of the lowest keys offered: this one takes
    // the place of the highest when it is lower.
    const auto highest =
        std::max_element(r.kept.begin(), r.kept.end(), [](const Sample& a, const Sample& b) { return a.key < b.key; });
    if (key >= highest->key) return;
    *highest = Sample{sector, {bytes, bytes + size}, key};
}

void DiskSamples::Look(const unsigned char* sector, std::int64_t number, std::size_t sectorSize, double key) {
    if (!HasContent(sector, sectorSize)) {
        Offer(m_oneByte, m_content, kOfOneByte, number, sector, 1, key);
        return;
    }
    if (m_first.size() < kFirstWithContent &&
        std::none_of(m_first.begin(), m_first.end(), [&](const Sample& s) { return s.sector == number; }))
        m_first.push_back(Sample{number, {sector, sector + sectorSize}, 0.0});
    Offer(m_content, m_oneByte, kWithContent, number, sector, sectorSize, key);
}

void DiskSamples::Keep(const unsigned char* data, std::int64_t first, std::int64_t count, std::size_t sectorSize) {
    if (!data || count <= 0 || sectorSize == 0) return;
    for (std::int64_t i = 0; i < count;) {
        const double threshold = Threshold();
        if (threshold >= 1.0) {
            Look(data + static_cast<std::size_t>(i) * sectorSize, first + i, sectorSize, Uniform());
            ++i;
            continue;
        }
        // Each sector read has a key drawn evenly from [0, 1); only those
        // under the threshold can be kept, and the ones passed over before
        // the next of them are drawn at once (their count is geometric).
        if (m_skip < 0) {
            const double passed = std::floor(std::log(Uniform()) / std::log1p(-threshold));
            m_skip = passed >= 9.0e18 ? INT64_MAX : static_cast<std::int64_t>(passed);
        }
        if (m_skip >= count - i) {
            m_skip -= count - i;
            return;
        }
        i += m_skip;
        m_skip = -1;
        Look(data + static_cast<std::size_t>(i) * sectorSize, first + i, sectorSize, Uniform() * threshold);
        ++i;
    }
}

DiskSamples::Verdict DiskSamples::Compare(const Reader& read, std::size_t sectorSize, bool serialShows) {
    struct Asked {
        Sample* sample;
        bool content;
    };
    if (sectorSize == 0) return Verdict::kTooFew;
    std::vector<Asked> asked;
    for (Sample& s : m_first) asked.push_back({&s, true});
    for (Sample& s : m_content.kept) asked.push_back({&s, true});
    for (Sample& s : m_oneByte.kept) asked.push_back({&s, false});
    // In the order of the disk (a disk's head moves one way), each sector once.
    std::stable_sort(asked.begin(), asked.end(),
                     [](const Asked& a, const Asked& b) { return a.sample->sector < b.sample->sector; });
    asked.erase(std::unique(asked.begin(), asked.end(),
                            [](const Asked& a, const Asked& b) { return a.sample->sector == b.sample->sector; }),
                asked.end());
    const std::size_t failuresLetPass = asked.size() / kFailuresPerSample;
    std::size_t failed = 0, answered = 0;
    int same = 0;
    std::vector<unsigned char> now(sectorSize);
    struct Changed {
        Sample* sample;
        std::vector<unsigned char> now;
    };
    std::vector<Changed> changed;
    for (const Asked& a : asked) {
        const ReadBack back = read(a.sample->sector, now.data());
        if (back.stopped) return Verdict::kUnread;
        if (!back.ok) {
            // A device that answers none of them is silent still.
            ++failed;
            if (answered == 0 ? failed >= kFailuresOfASilentDisk : failed > failuresLetPass) return Verdict::kUnread;
            continue;
        }
        ++answered;
        const std::vector<unsigned char>& before = a.sample->bytes;
        if (!a.content) {
            if (std::any_of(now.begin(), now.end(), [&](unsigned char b) { return b != before[0]; }))
                return Verdict::kOther;
            continue;
        }
        const platform::Bytes was(before.data(), before.size());
        const platform::Bytes is(now.data(), now.size());
        if (!SameButForMountWrites(was, is)) return Verdict::kOther;
        if (!std::equal(was.begin(), was.end(), is.begin())) changed.push_back({a.sample, {is.begin(), is.end()}});
        ++same;
    }
    if (failed > failuresLetPass) return Verdict::kUnread;
    // Too few sectors with content ever read to show the disk: its serial
    // stands in when every one of them read the same.
    const bool shown = same >= kToShow || (serialShows && failed == 0);
    if (!shown) return failed > 0 && same == 0 ? Verdict::kUnread : Verdict::kTooFew;
    for (const Changed& c : changed) {
        for (Sample& s : m_first)
            if (s.sector == c.sample->sector) s.bytes = c.now;
        for (Sample& s : m_content.kept)
            if (s.sector == c.sample->sector) s.bytes = c.now;
    }
    return Verdict::kSame;
}
