// qvscan read DISK FIRST COUNT: the SHA-256 of sectors read through the disk
// device, to compare with what other tools read from the same bytes.
#include "storage/CDiskDevice.h"
#include "tools/qvscan/Commands.h"
#include "tools/qvscan/Numbers.h"
#include "tools/qvscan/ScanTarget.h"
#include "tools/qvscan/Sha256.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qvscan {

// Checks the arguments and the range, then reads the sectors in chunks, feeding each to one
// SHA-256, and prints the digest only after the last chunk. A failed read ends it with 1 and no
// digest; bad usage gives 2.
int RunRead(Args args) {
    if (args.size() != 3) {
        PrintUsage("read");
        return 2;
    }
    const auto first = ParseCount(args[1]);
    const auto count = ParseCount(args[2]);
    if (!first || !count) {
        std::fprintf(stderr, "qvscan read: FIRST and COUNT must be numbers\n");
        return 2;
    }
    bool usageError = false;
    const std::optional<int> index = ResolveDisk("read", args[0], &usageError);
    if (!index) return usageError ? 2 : 1;
    CDiskDevice disk(*index);
    if (!disk.IsOpen()) {
        std::fprintf(stderr, "qvscan read: disk %d does not open: %s\n", *index, std::strerror(disk.GetOpenError()));
        return 1;
    }
    const std::int64_t total = disk.GetSectorCount();
    // Subtracting from the total, once FIRST is known to lie within it, cannot overflow as FIRST +
    // COUNT could. With 100 sectors, 90 and 10 pass, 90 and 11 do not.
    if (*first > total || *count > total - *first) {
        std::fprintf(stderr, "qvscan read: sectors %" PRId64 "+%" PRId64 " pass the end (%" PRId64 " sectors)\n",
                     *first, *count, total);
        return 1;
    }
    const std::int64_t sectorSize = disk.GetSectorSize();
    // At least one sector, even if a sector is larger than the bounce buffer.
    const std::int64_t chunk = std::max<std::int64_t>(1, CDiskDevice::kBounceBufferBytes / sectorSize);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(chunk * sectorSize));
    Sha256 sha;
    for (std::int64_t done = 0; done < *count;) {
        const std::int64_t n = std::min(chunk, *count - done);
        if (!disk.ReadSectors(buffer.data(), *first + done, n)) {
            std::fprintf(stderr, "qvscan read: read of sectors %" PRId64 "+%" PRId64 " failed\n", *first + done, n);
            return 1;
        }
        sha.Update(buffer.data(), static_cast<std::size_t>(n * sectorSize));
        done += n;
    }
    // These sectors went into the digest as zeros and the status stays 0; the notes go to stderr,
    // so stdout holds the digest alone. A range's end is exclusive, hence the - 1.
    for (const auto& r : disk.GetBadRanges())
        std::fprintf(stderr, "qvscan read: unreadable, read as zeros: sectors %" PRId64 "..%" PRId64 "\n", r.first,
                     r.end - 1);
    std::printf("%s\n", sha.HexDigest().c_str());
    return 0;
}

}  // namespace qvscan
