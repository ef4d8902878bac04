/*
 * Opens a block device or disk image read-only and answers reads and size queries through one
 * descriptor. OpenBlockDevice rejects other kinds of file, restores blocking reads and then hands
 * the descriptor to the device object, which keeps it for its lifetime. Block devices are asked
 * for their sizes by ioctl, while images use fstat and the sector size given at opening. A failed
 * size query yields nullopt, whereas a failed open reports its errno through the optional error
 * pointer.
 */
#include "platform/os/BlockDevice.h"

#include "platform/os/CachedRead.h"
#include "platform/os/MediumRead.h"
#include "platform/os/OwnedFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace platform {
namespace {

constexpr std::uint32_t kHeads = 255;
constexpr std::uint32_t kSectorsPerTrack = 63;

using Fd = OwnedFd;

class PosixBlockDevice : public IBlockDevice {
public:
    // Takes over fd. An image sector size of 0 becomes 512 here, so SectorSize never returns 0 for
    // an image.
    PosixBlockDevice(int fd, bool isBlock, std::uint32_t imageSectorSize)
        : m_fd(fd), m_isBlock(isBlock), m_imageSectorSize(imageSectorSize ? imageSectorSize : 512) {}

    BlockReadResult ReadAt(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        return platform::ReadRange(m_fd.get(), offset, buffer, bytes);
    }

    BlockReadResult ReadOnce(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        BlockReadResult r;
        ssize_t n;
        // Only a call interrupted by a signal is repeated, as it delivered nothing. A short count
        // is returned as it is, and at the end of the file the result is 0 bytes with error 0.
        do {
            n = ::pread(m_fd.get(), buffer, bytes, static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            r.error = errno;
        else
            r.bytes = static_cast<std::size_t>(n);
        return r;
    }

    std::size_t ReadCached(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        return platform::ReadCached(m_fd.get(), offset, buffer, bytes, m_noCachedReads);
    }

    BlockReadResult ReadFromMedium(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        return platform::ReadFromMedium(m_fd.get(), offset, buffer, bytes);
    }

    std::optional<DiskGeometry> Geometry() override {
        const auto length = LengthBytes();
        const auto sectorSize = SectorSize();
        if (!length || !sectorSize) return std::nullopt;
        return MadeUpGeometry(*length, *sectorSize);
    }

    std::optional<std::uint64_t> LengthBytes() override {
        // fstat reports no usable st_size for a block device, so its length in bytes has to come
        // from the driver.
        if (m_isBlock) {
            std::uint64_t size = 0;
            if (::ioctl(m_fd.get(), BLKGETSIZE64, &size) != 0) return std::nullopt;
            return size;
        }
        struct stat st {};
        if (::fstat(m_fd.get(), &st) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

    std::optional<std::uint64_t> ReadCapacity10(int target) override {
        if (!m_isBlock || target != 0) return std::nullopt;
        unsigned char cdb[10] = {0x25};
        unsigned char data[8] = {};
        unsigned char sense[32] = {};
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.cmd_len = sizeof cdb;
        io.cmdp = cdb;
        io.dxfer_len = sizeof data;
        io.dxferp = data;
        io.mx_sb_len = sizeof sense;
        io.sbp = sense;
        io.timeout = 4000;
        // A successful ioctl only means the request was carried out; the device's own verdict is
        // in info, and a non-zero resid means that fewer than the 8 reply bytes arrived.
        if (::ioctl(m_fd.get(), SG_IO, &io) != 0) return std::nullopt;
        if ((io.info & SG_INFO_OK_MASK) != SG_INFO_OK || io.resid != 0) return std::nullopt;
        // The last block number is big-endian: 00 0F FF FF is 1048575, giving 1048576 blocks.
        // Widening before the addition keeps FF FF FF FF from wrapping to 0.
        const std::uint32_t lastBlock = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                                        (std::uint32_t{data[2]} << 8) | std::uint32_t{data[3]};
        return std::uint64_t{lastBlock} + 1;
    }

private:
    std::optional<std::uint32_t> SectorSize() {
        if (!m_isBlock) return m_imageSectorSize;
        int size = 0;
        if (::ioctl(m_fd.get(), BLKSSZGET, &size) != 0 || size <= 0) return std::nullopt;
        return static_cast<std::uint32_t>(size);
    }

    Fd m_fd;
    bool m_isBlock;
    std::atomic<bool> m_noCachedReads{false};  // the system cannot read this file so
    std::uint32_t m_imageSectorSize;
};

}  // namespace

DiskGeometry MadeUpGeometry(std::uint64_t lengthBytes, std::uint32_t sectorSize) {
    DiskGeometry g;
    g.tracksPerCylinder = kHeads;
    g.sectorsPerTrack = kSectorsPerTrack;
    g.bytesPerSector = sectorSize;
    // One cylinder of 512-byte sectors is 255 * 63 * 512 = 8225280 bytes. A length of 1073741824
    // therefore gives 130 cylinders; the remainder is dropped, so the geometry can describe less
    // than LengthBytes. A sector size of 0 gives 0 cylinders instead of a division by zero.
    const std::uint64_t cylinderBytes = std::uint64_t{kHeads} * kSectorsPerTrack * sectorSize;
    g.cylinders = cylinderBytes ? static_cast<std::int64_t>(lengthBytes / cylinderBytes) : 0;
    return g;
}

std::unique_ptr<IBlockDevice> OpenBlockDevice(const std::filesystem::path& path, std::uint32_t imageSectorSize,
                                              int* error) {
    // O_NONBLOCK: a FIFO (or a terminal) named as an image would otherwise hold
    // open() until a writer appears, which may be never. What was opened is
    // checked by fstat before any read, and reads go back to blocking.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    // From here each early return closes the descriptor. Those paths copy errno first, since
    // closing may change it.
    Fd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (error) *error = errno;
        return nullptr;
    }
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) {  // a folder, FIFO, socket or character device is no disk
        if (error) *error = S_ISDIR(st.st_mode) ? EISDIR : ENOTBLK;
        return nullptr;
    }
    // F_SETFL replaces the status flags as a set, so the current ones are read and only O_NONBLOCK
    // is cleared.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        if (error) *error = errno;
        return nullptr;
    }
    if (error) *error = 0;
    // release gives up ownership, so the descriptor stays open for the device when this function
    // returns.
    return std::make_unique<PosixBlockDevice>(owned.release(), S_ISBLK(st.st_mode), imageSectorSize);
}

}  // namespace platform
