#include "storage/DiskSamples.h"

#include "storage/volumes/MountWrittenBytes.h"

#include <algorithm>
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

void DiskSamples::Offer(Reservoir& r, std::size_t most, std::int64_t sector, const unsigned char* bytes,
                        std::size_t size) {
    ++r.seen;
    // Each sector offered is kept with the chance most / seen: it takes the
    // place of one kept before, drawn evenly.
    std::size_t slot = r.kept.size();
    if (r.kept.size() >= most) {
        slot = static_cast<std::size_t>(Next() % r.seen);
        if (slot >= most) return;
    }
    const auto held = std::find_if(r.kept.begin(), r.kept.end(), [&](const Sample& s) { return s.sector == sector; });
    Sample& into = held != r.kept.end() ? *held : slot < r.kept.size() ? r.kept[slot] : r.kept.emplace_back();
    into.sector = sector;
    into.bytes.assign(bytes, bytes + size);
}

void DiskSamples::Keep(const unsigned char* data, std::int64_t first, std::int64_t count, std::size_t sectorSize) {
    if (!data || count <= 0 || sectorSize == 0) return;
    for (std::int64_t i = 0; i < count; ++i) {
        const unsigned char* sector = data + static_cast<std::size_t>(i) * sectorSize;
        if (!HasContent(sector, sectorSize)) {
            Offer(m_oneByte, kOfOneByte, first + i, sector, 1);
            continue;
        }
        if (m_first.size() < kFirstWithContent &&
            std::none_of(m_first.begin(), m_first.end(), [&](const Sample& s) { return s.sector == first + i; }))
            m_first.push_back(Sample{first + i, {sector, sector + sectorSize}});
        Offer(m_content, kWithContent, first + i, sector, sectorSize);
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
