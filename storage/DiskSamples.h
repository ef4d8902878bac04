// Sectors a disk read, sampled over everything it read, by which a device
// found at the disk's path after a silence is told to be the disk or another
// (see CDiskDevice::Recognise).
//
// Kept: the first kFirstWithContent sectors with content (more than one
// byte value) the disk read, as a rule its partition table and its volumes'
// boot sectors, which name the disk and its volumes; kWithContent such
// sectors drawn evenly from every one the disk read (each read sector has
// the same chance to be among them, whenever it was read), with their
// bytes; and kOfOneByte sectors of one byte over and over (zeros, an erased
// medium's 0xFF), drawn the same way, with that byte. A device is the disk only when
// each of them that it reads holds what it held, but for the bytes a mount
// writes (storage/volumes/MountWrittenBytes.h): a device that differs in a
// quarter of the sectors with content the disk read reads all 64 the same
// with a chance of (3/4)^64, about 1 in 10^8. A sector of one byte shows
// nothing (most disks hold zeros); one with content there now is not the
// disk's. A sector that fails to read shows nothing either: a few may, on
// a failing disk, one in kFailuresPerSample of those asked; more, or the
// first kFailuresOfASilentDisk asked, and nothing is known.
//
// How they are drawn: each sector read gets a key drawn evenly from [0, 1),
// and the sectors of the lowest keys of each kind are kept. Once kWithContent sectors with
// content are kept, only the sectors whose keys fall under what either
// sample would take are looked at, and the number passed over before the
// next of them is drawn at once: a deep scan's reads cost a few looks a
// block, not a look at every byte. While fewer than kOfOneByte sectors of
// one byte are kept (a disk full of content), those are drawn from at least
// one in 64 of the sectors read, the earlier ones with a higher chance.
//
// Bounded: at most kFirstWithContent + kWithContent + kOfOneByte sectors are
// kept and read again, one at a time, in the order of the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class DiskSamples {
public:
    static constexpr std::size_t kFirstWithContent = 4;
    static constexpr std::size_t kWithContent = 64;
    static constexpr std::size_t kOfOneByte = 16;
    // Sectors with content that must read the same to show the disk: one is
    // as a rule its partition table, which a disk partitioned alike holds too.
    static constexpr int kToShow = 2;
    // One failing read is let pass for this many sectors asked (none when
    // fewer are kept): it shows nothing, and a failing disk may have a few.
    static constexpr std::size_t kFailuresPerSample = 16;
    // Failing reads, none reading, after which the device is taken as
    // silent still (as many as the question whether a disk answers spends).
    static constexpr std::size_t kFailuresOfASilentDisk = 2;

    // Samples the sectors [first, first + count) a read gave (`data`, each
    // `sectorSize` bytes). A sector read again takes the place it had.
    void Keep(const unsigned char* data, std::int64_t first, std::int64_t count, std::size_t sectorSize);

    enum class Verdict {
        kSame,    // every sector asked read as before, enough to show the disk
        kOther,   // a sector read other than before
        kUnread,  // too many failed to read, or a stop came: nothing is known
        kTooFew,  // too few sectors with content read before to show it
    };
    struct ReadBack {
        bool ok = false;
        bool stopped = false;  // a stop ended the read: nothing is decided
    };
    // Reads one sector into `out` (`sectorSize` bytes).
    using Reader = std::function<ReadBack(std::int64_t sector, unsigned char* out)>;
    // Asks the device, of sectors of `sectorSize` bytes (the disk's), for the
    // kept sectors through `read` and compares.
    // `serialShows`: the device says the disk's serial, which stands in for
    // sectors with content when fewer than kToShow ever read (all of them
    // must read the same); it never outweighs a sector. When the device is
    // the disk, the samples take what it holds now (a mount's marks).
    Verdict Compare(const Reader& read, std::size_t sectorSize, bool serialShows);

    std::size_t WithContent() const { return m_first.size() + m_content.kept.size(); }
    std::size_t OfOneByte() const { return m_oneByte.kept.size(); }

private:
    // While fewer than kOfOneByte sectors of one byte are kept, at least
    // this share of the sectors read is looked at for them.
    static constexpr double kLeastLookedAt = 1.0 / 64;

    struct Sample {
        std::int64_t sector = -1;
        std::vector<unsigned char> bytes;  // of a sector of one byte, that byte
        double key = 0.0;                  // drawn evenly when it was read
    };
    struct Reservoir {
        std::vector<Sample> kept;
        // The key under which a sector is kept: the highest kept once `most`
        // are, else 1 (every one).
        double Bound(std::size_t most) const;
    };
    // The key under which a sector read can be kept in either sample.
    double Threshold() const;
    // Looks at one sector read, of key `key`.
    void Look(const unsigned char* sector, std::int64_t number, std::size_t sectorSize, double key);
    // Offers one sector to `r`, which holds at most `most`.
    void Offer(Reservoir& r, Reservoir& other, std::size_t most, std::int64_t sector, const unsigned char* bytes,
               std::size_t size, double key);
    std::uint64_t Next();
    double Uniform();

    std::vector<Sample> m_first;
    Reservoir m_content;
    Reservoir m_oneByte;
    std::uint64_t m_random = 0x5EC7051D15C5A3B1ull;
    std::int64_t m_skip = -1;  // sectors still to pass before the next one looked at; -1: to be drawn
};
