/*
 * Mounts a disk image as a single read-only file through the raw FUSE protocol, so that reads of
 * it can be held, failed or answered short on demand. One server thread polls the connection,
 * decodes requests in Handle and sends the replies. Reads go through Read and Dispatch, which
 * answer them or park them in lists. The test's threads change plans and lists under lock_, and
 * Settle on the server thread sends what has become due. A failed setup leaves its reason in
 * skipReason_, and the destructor copes with a setup that stopped halfway.
 */
#include "tests/support/FuseImage.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/sysmacros.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qvtest {

namespace {

constexpr std::uint64_t kRootNode = FUSE_ROOT_ID;
constexpr std::uint64_t kFileNode = 2;
constexpr std::uint32_t kMaxWrite = 1u << 20;
constexpr std::uint16_t kMaxPages = kMaxWrite / 4096;
// What one request can hold: the largest write and its headers.
constexpr std::size_t kRequestBuffer = kMaxWrite + 64 * 1024;
constexpr std::uint64_t kValidSeconds = 3600;  // nothing here changes

// A field of `T` at `offset` of a request of `length` bytes, copied out when
// the request holds it whole.
template <typename T>
bool Take(const std::vector<char>& request, std::size_t length, std::size_t offset, T& out) {
    // The first test keeps the unsigned subtraction from wrapping: with length 40 and offset 48 it
    // stops before 40 - 48 becomes huge.
    if (offset > length || length - offset < sizeof(T)) return false;
    // Copied, not cast, because the buffer is plain chars with no promise of alignment for T at
    // this offset.
    std::memcpy(&out, request.data() + offset, sizeof(T));
    return true;
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

FuseImage::FuseImage(const std::filesystem::path& image, const std::filesystem::path& mountPoint, std::string name)
    : mountPoint_(mountPoint), name_(std::move(name)) {
    imageFd_ = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (imageFd_ < 0 || ::fstat(imageFd_, &st) != 0) {
        skipReason_ = Errno("the image does not open");
        return;
    }
    imageSize_ = static_cast<std::uint64_t>(st.st_size);
    std::error_code ec;
    std::filesystem::create_directories(mountPoint_, ec);
    fuseFd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuseFd_ < 0) {
        skipReason_ = Errno("/dev/fuse does not open");
        return;
    }
    // The mount is tied to the open /dev/fuse descriptor by its number, and rootmode is octal:
    // 40000 is S_IFDIR, a folder.
    const std::string options = "fd=" + std::to_string(fuseFd_) + ",rootmode=40000,user_id=" +
                                std::to_string(::getuid()) + ",group_id=" + std::to_string(::getgid());
    if (::mount("qvfuse", mountPoint_.c_str(), "fuse.qvfuse", MS_NOSUID | MS_NODEV | MS_RDONLY, options.c_str()) != 0) {
        skipReason_ = Errno("mounting FUSE is not allowed here");
        return;
    }
    // Set before the eventfd is made, so that Unmount takes the mount away when that fails.
    mounted_ = true;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        skipReason_ = Errno("eventfd");
        Unmount();
        return;
    }
    // The guard's stat goes through the new mount, so the server has to be running before
    // StartGuard is called.
    server_ = std::thread([this] { Serve(); });
    StartGuard();
}

void FuseImage::StartGuard() {
    // Should this process die with a read held, the thread that waits for
    // it cannot end (a request the server took is waited for without
    // regard to signals), the process never ends, and its end of the
    // connection never closes. A helper process told of the death of this
    // thread aborts the connection through the FUSE control file system and
    // unmounts the image; at a normal end it is told by the end of a pipe
    // and only unmounts.
    struct stat mounted {};
    if (::stat(mountPoint_.c_str(), &mounted) != 0) return;
    const std::string path = mountPoint_.string();
    const std::string control = path + ".control";
    // The control file system names a connection's folder by the minor device number of its mount:
    // device 0:57 has 57/abort.
    const std::string abortFile = control + "/" + std::to_string(minor(mounted.st_dev)) + "/abort";
    std::error_code ec;
    std::filesystem::create_directories(control, ec);
    int guard[2];
    if (::pipe2(guard, O_CLOEXEC) != 0) return;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // Closing its copy of fuseFd_ keeps the helper from holding the connection open after Unmount,
    // and closing guard[1] lets its read see the pipe end when the parent closes the other copy.
    if (pid == 0) {
        // Only calls safe after a fork of a process with threads. A group
        // of its own: a signal to the test's group (timeout, a terminal's
        // Ctrl-C) ends the test, never this helper.
        ::close(fuseFd_);
        ::close(guard[1]);
        ::setpgid(0, 0);
        ::signal(SIGTERM, SIG_IGN);
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGHUP, SIG_IGN);
        // sa_flags stays zero, without SA_RESTART, so SIGUSR1 ends the read below with EINTR
        // instead of having it resumed.
        struct sigaction wake {};
        wake.sa_handler = [](int) {};
        ::sigaction(SIGUSR1, &wake, nullptr);
        sigset_t usr1;
        ::sigemptyset(&usr1);
        ::sigaddset(&usr1, SIGUSR1);
        ::sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGUSR1);
        char byte;
        // Two ends are told apart: a closed pipe makes read return 0, a normal end, and the death
        // signal makes it return -1. A parent that died before prctl sends no signal, and getppid
        // then gives another process.
        const bool died = ::getppid() != parent || ::read(guard[0], &byte, 1) < 0;
        if (died && ::mount("fusectl", control.c_str(), "fusectl", 0, nullptr) == 0) {
            // Writing to the abort file makes the kernel fail the requests still waiting on this
            // connection, which lets the stuck threads end.
            const int fd = ::open(abortFile.c_str(), O_WRONLY);
            if (fd >= 0) {
                (void)!::write(fd, "1", 1);
                ::close(fd);
            }
            ::umount2(control.c_str(), MNT_DETACH);
        }
        ::umount2(path.c_str(), MNT_DETACH);
        ::_exit(0);
    }
    ::close(guard[0]);
    if (pid < 0) {
        ::close(guard[1]);
        return;
    }
    guardPipe_ = guard[1];
    guardPid_ = pid;
}

FuseImage::~FuseImage() {
    // Every held read answered: no reader of the program waits on this disk
    // any longer, whatever the test did.
    {
        std::lock_guard guard(lock_);
        EndLocked(true);
        for (const SlowHeld& h : slowHeld_) toFail_.push_back(h.unique);
        slowHeld_.clear();
        slowAreas_.clear();
        for (const Request& r : queued_) toAnswer_.push_back({r.unique, r.offset, r.size});
        queued_.clear();
        stopping_ = true;
    }
    // A constructor that gave up early started no thread, so there may be nothing to wake or join.
    if (server_.joinable()) {
        Wake();
        // Joined before Unmount closes fuseFd_, which the thread polls, reads and writes without
        // the lock.
        server_.join();
    }
    Unmount();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (imageFd_ >= 0) ::close(imageFd_);
}

void FuseImage::Unmount() {
    if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    mounted_ = false;
    // The connection's end: a request still under way fails.
    if (fuseFd_ >= 0) ::close(fuseFd_);
    // The constructor calls Unmount after a failed eventfd and the destructor calls it again; the
    // reset fields make the second call do nothing.
    fuseFd_ = -1;
    if (guardPipe_ >= 0) {
        ::close(guardPipe_);
        guardPipe_ = -1;
        int status = 0;
        while (::waitpid(guardPid_, &status, 0) < 0 && errno == EINTR) {
        }
        std::error_code ec;
        std::filesystem::remove(mountPoint_.string() + ".control", ec);
    }
}

void FuseImage::Plan(const Outage& outage) {
    std::lock_guard guard(lock_);
    planned_ = outage;
    readsAtPlan_ = status_.reads;
}

void FuseImage::Hold() {
    {
        std::lock_guard guard(lock_);
        // A duration of zero means no set end: the silence lasts until another call ends or
        // changes it.
        StartLocked(Silence::kHang, std::chrono::milliseconds(0));
    }
    Wake();
}

void FuseImage::Fail() {
    {
        std::lock_guard guard(lock_);
        StartLocked(Silence::kFail, std::chrono::milliseconds(0));
    }
    Wake();
}

void FuseImage::Answer() {
    {
        std::lock_guard guard(lock_);
        // Without this a plan not yet started would silence the disk again after the answer.
        planned_.reset();
        EndLocked(true);
    }
    Wake();
}

void FuseImage::SetSlowAreas(std::vector<SlowArea> areas, OnSlowHeld onHeld) {
    std::lock_guard guard(lock_);
    slowAreas_ = std::move(areas);
    slowReadsOfArea_.assign(slowAreas_.size(), 0);
    onSlowHeld_ = std::move(onHeld);
}

void FuseImage::FailSlowReads() {
    {
        std::lock_guard guard(lock_);
        for (const SlowHeld& h : slowHeld_) toFail_.push_back(h.unique);
        slowHeld_.clear();
    }
    Wake();
}

void FuseImage::SetOneAtATime(bool one) {
    std::lock_guard guard(lock_);
    // Reads already in queued_ stay there until no slow read is held, as Pump does not look at
    // this flag.
    oneAtATime_ = one;
}

void FuseImage::AskedBesideLocked() {
    for (auto it = slowHeld_.begin(); it != slowHeld_.end();) {
        // A negative limit holds the read until FailSlowReads or the destructor; zero fails it at
        // once. With a limit of 3 the first two asks leave it held and the third moves it to
        // toFail_.
        if (it->asksBeforeFailing < 0 || (it->asksBeforeFailing > 0 && ++it->asks < it->asksBeforeFailing)) {
            ++it;
            continue;
        }
        toFail_.push_back(it->unique);
        it = slowHeld_.erase(it);
    }
}

FuseImage::Status FuseImage::Now() const {
    std::lock_guard guard(lock_);
    Status s = status_;
    // Counts reads already released but not yet sent, since their readers still wait.
    s.held = held_.size() + toAnswer_.size() + toFail_.size() + slowHeld_.size() + queued_.size();
    return s;
}

void FuseImage::StartLocked(Silence silence, std::chrono::milliseconds lasts) {
    // A change from holding to failing goes on with the same outage.
    if (!silence_) status_.silentSince = Clock::now();
    silence_ = silence;
    status_.silent = true;
    endsAt_.reset();
    // Measured from the start of the outage, not from this call: if it began at 10 s, a call at 12
    // s with 5 s ends it at 15 s.
    if (lasts.count() > 0) endsAt_ = *status_.silentSince + lasts;
    if (silence == Silence::kFail) {
        for (const Held& h : held_) toFail_.push_back(h.unique);
        held_.clear();
    }
}

void FuseImage::EndLocked(bool answered) {
    if (silence_ && answered) status_.answeredAgain = Clock::now();
    silence_.reset();
    endsAt_.reset();
    status_.silent = false;
    toAnswer_.insert(toAnswer_.end(), held_.begin(), held_.end());
    held_.clear();
}

void FuseImage::Wake() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

void FuseImage::Settle() {
    std::vector<Held> answer;
    std::vector<std::uint64_t> fail;
    {
        std::lock_guard guard(lock_);
        if (endsAt_ && Clock::now() >= *endsAt_) EndLocked(true);
        // Taken by swap so that the disk reads and replies below run without lock_, and a test
        // calling Now or Answer is not held up.
        answer.swap(toAnswer_);
        fail.swap(toFail_);
        status_.failed += fail.size();
    }
    std::vector<Held> answeredShort;
    {
        std::lock_guard guard(lock_);
        for (std::uint64_t& unique : fail) {
            // A failed slow read listed in shortAnswers_ gets the bytes before its slow area
            // instead of EIO.
            const auto it = shortAnswers_.find(unique);
            if (it == shortAnswers_.end()) continue;
            answeredShort.push_back(it->second);
            shortAnswers_.erase(it);
            unique = 0;
        }
    }
    for (const Held& h : answer) AnswerRead(h);
    for (const Held& h : answeredShort) AnswerRead(h);
    for (const std::uint64_t unique : fail)
        if (unique != 0) Reply(unique, EIO);
}

void FuseImage::Serve() {
    std::vector<char> request(kRequestBuffer);
    for (;;) {
        Pump();
        int timeoutMs = -1;
        {
            std::lock_guard guard(lock_);
            if (stopping_) return;
            if (endsAt_) {
                // Rounded up: with 0.4 ms left, rounding down would give 0 and the loop would spin
                // until the end is reached.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*endsAt_ - Clock::now());
                timeoutMs = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            }
        }
        pollfd fds[2] = {{fuseFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Reading resets the counter to zero; left set, it would make the next poll return at
        // once.
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            (void)!::read(wakeFd_, &count, sizeof count);
        }
        if (fds[0].revents & (POLLERR | POLLHUP)) return;  // unmounted
        if (!(fds[0].revents & POLLIN)) continue;
        const ssize_t got = ::read(fuseFd_, request.data(), request.size());
        if (got < 0) {
            // ENOENT: the request was taken back before it was read.
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;
            return;  // ENODEV: the connection ended
        }
        Handle(request, static_cast<std::size_t>(got));
    }
}

void FuseImage::Reply(std::uint64_t unique, int error, const void* data, std::size_t size) {
    fuse_out_header header{};
    // With an error the header goes alone. A good read of 4096 bytes has len 16 + 4096 = 4112.
    header.len = static_cast<std::uint32_t>(sizeof header + (error == 0 ? size : 0));
    header.error = -error;
    header.unique = unique;
    iovec parts[2] = {{&header, sizeof header}, {const_cast<void*>(data), error == 0 ? size : 0}};
    // ENOENT: the request was interrupted meanwhile; nobody waits for it.
    (void)!::writev(fuseFd_, parts, parts[1].iov_len > 0 ? 2 : 1);
}

void FuseImage::AnswerRead(const Held& read) {
    std::vector<char> bytes(read.size);
    std::size_t done = 0;
    // Stops at the image's end: with 10000 bytes, a read of 4096 at 8192 is answered with 1808,
    // and one past the end with none.
    while (done < bytes.size() && read.offset + done < imageSize_) {
        const ssize_t n = ::pread(imageFd_, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(read.offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    Reply(read.unique, 0, bytes.data(), done);
}

void FuseImage::Read(std::uint64_t unique, std::uint64_t offset, std::uint32_t size, std::uint32_t pid) {
    std::unique_lock guard(lock_);
    // The number is given on arrival, so a read that waits in queued_ keeps its place in the count
    // for a planned outage.
    const Request read{unique, offset, size, pid, ++status_.reads};
    status_.reader = pid;
    // One at a time: nothing is answered beside a held slow read, and the
    // reads that came before this one go first.
    if (oneAtATime_ && (!slowHeld_.empty() || !queued_.empty())) {
        queued_.push_back(read);
        ++status_.queued;
        return;
    }
    // Dispatch takes the locked guard and returns with it unlocked on each path; Settle locks the
    // mutex again, which would deadlock otherwise.
    Dispatch(guard, read);
    Settle();
}

void FuseImage::Pump() {
    for (;;) {
        // The slow read's failure goes out before what waited behind it.
        Settle();
        std::unique_lock guard(lock_);
        // A queued read can itself fall in a slow area; the loop then stops here, and the rest
        // waits behind it.
        if (stopping_ || !slowHeld_.empty() || queued_.empty()) return;
        const Request read = queued_.front();
        queued_.pop_front();
        Dispatch(guard, read);
    }
}

bool FuseImage::OutageStartsLocked(const Request& read) const {
    // With 10 reads at the plan and afterReads 3, reads 11 to 13 pass and read 14 can start the
    // outage. The first comparison guards the subtraction, since a queued read may carry a number
    // from before the plan.
    return planned_ && read.number > readsAtPlan_ && read.number - 1 - readsAtPlan_ >= planned_->afterReads &&
           read.offset >= planned_->fromOffset;
}

void FuseImage::Dispatch(std::unique_lock<std::mutex>& guard, const Request& read) {
    if (!silence_ && !OutageStartsLocked(read)) {
        // Both ranges exclude their end: for an area from 4096 to 8192, a read of 4096 at 0 misses
        // it and one of 4097 touches it. The first matching area counts.
        const auto slow = std::find_if(slowAreas_.begin(), slowAreas_.end(), [&](const SlowArea& a) {
            return read.offset < a.to && a.from < read.offset + read.size;
        });
        if (slow != slowAreas_.end()) {
            // With failingReads 2, the area's first two reads use asksBeforeFailing; later ones
            // get -1 and stay held until FailSlowReads or the destructor.
            const bool fails = ++slowReadsOfArea_[static_cast<std::size_t>(slow - slowAreas_.begin())] <= slow->failingReads;
            slowHeld_.push_back({read.unique, 0, fails ? slow->asksBeforeFailing : -1});
            // For a read of 8192 at 0 and an area from 4096, the first 4096 bytes are noted as the
            // answer in place of the failure.
            if (slow->answersShort && read.offset < slow->from)
                shortAnswers_[read.unique] =
                    Held{read.unique, read.offset, static_cast<std::uint32_t>(slow->from - read.offset)};
            const int number = static_cast<int>(++status_.slowReads);
            // Copied and called without the lock, so that the callback may call methods that lock,
            // such as FailSlowReads. It runs on the server thread, so a read of the mounted file
            // inside it would wait for itself.
            const OnSlowHeld onHeld = onSlowHeld_;
            guard.unlock();
            if (onHeld) onHeld(number, read.pid);
            // Asked nothing beside it: it fails once held.
            if (fails && slow->asksBeforeFailing == 0) {
                guard.lock();
                AskedBesideLocked();
                guard.unlock();
                Wake();
            }
            return;
        }
    }
    if (OutageStartsLocked(read)) {
        StartLocked(planned_->silence, planned_->lasts);
        planned_.reset();
    }
    if (silence_ == Silence::kHang) {
        held_.push_back({read.unique, read.offset, read.size});
        guard.unlock();
        return;
    }
    if (silence_ == Silence::kFail) {
        ++status_.failed;
        guard.unlock();
        Reply(read.unique, EIO);
        return;
    }
    // An answered read counts as an ask beside the held slow ones; those that reach their limit go
    // out with the next Settle, after this answer.
    AskedBesideLocked();
    guard.unlock();
    AnswerRead({read.unique, read.offset, read.size});
}

void FuseImage::Handle(const std::vector<char>& request, std::size_t length) {
    fuse_in_header in{};
    if (!Take(request, length, 0, in)) return;
    const std::size_t body = sizeof in;
    const auto attrOf = [&](std::uint64_t node) {
        fuse_attr a{};
        a.ino = node;
        a.uid = ::getuid();
        a.gid = ::getgid();
        a.blksize = 4096;
        if (node == kFileNode) {
            a.mode = S_IFREG | 0444;
            a.size = imageSize_;
            a.blocks = (imageSize_ + 511) / 512;
            a.nlink = 1;
        } else {
            a.mode = S_IFDIR | 0555;
            a.nlink = 2;
        }
        return a;
    };
    switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init{};
            if (!Take(request, length, body, init)) {
                // Older kernels send the first four fields only.
                if (!Take(request, length, body, init.major) || !Take(request, length, body + 4, init.minor))
                    return Reply(in.unique, EINVAL);
                Take(request, length, body + 12, init.flags);
            }
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            if (init.major != FUSE_KERNEL_VERSION) return Reply(in.unique, 0, &out, FUSE_COMPAT_INIT_OUT_SIZE);
            out.max_readahead = init.max_readahead;
            out.flags = init.flags & FUSE_MAX_PAGES;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = kMaxWrite;
            out.time_gran = 1;
            out.max_pages = kMaxPages;
            // Older protocol versions expect a shorter reply, so its size follows the agreed
            // minor.
            const std::size_t size = out.minor < 5    ? FUSE_COMPAT_INIT_OUT_SIZE
                                     : out.minor < 23 ? FUSE_COMPAT_22_INIT_OUT_SIZE
                                                      : sizeof out;
            return Reply(in.unique, 0, &out, size);
        }
        case FUSE_LOOKUP: {
            const std::size_t nameLength = length > body ? ::strnlen(request.data() + body, length - body) : 0;
            if (in.nodeid != kRootNode || std::string(request.data() + body, nameLength) != name_)
                return Reply(in.unique, ENOENT);
            fuse_entry_out out{};
            out.nodeid = kFileNode;
            out.generation = 1;
            out.entry_valid = kValidSeconds;
            out.attr_valid = kValidSeconds;
            out.attr = attrOf(kFileNode);
            return Reply(in.unique, 0, &out, sizeof out);
        }
        case FUSE_GETATTR: {
            if (in.nodeid != kRootNode && in.nodeid != kFileNode) return Reply(in.unique, ENOENT);
            fuse_attr_out out{};
            out.attr_valid = kValidSeconds;
            out.attr = attrOf(in.nodeid);
            return Reply(in.unique, 0, &out, sizeof out);
        }
        case FUSE_OPEN:
        case FUSE_OPENDIR: {
            fuse_open_in open{};
            if (!Take(request, length, body, open)) return Reply(in.unique, EINVAL);
            if ((open.flags & O_ACCMODE) != O_RDONLY) return Reply(in.unique, EROFS);
            if (in.nodeid != (in.opcode == FUSE_OPEN ? kFileNode : kRootNode)) return Reply(in.unique, ENOENT);
            fuse_open_out out{};
            out.fh = in.nodeid;
            // Every read of the program comes here: no page cache between.
            out.open_flags = in.opcode == FUSE_OPEN ? FOPEN_DIRECT_IO : 0;
            return Reply(in.unique, 0, &out, sizeof out);
        }
        case FUSE_READ: {
            fuse_read_in read{};
            if (!Take(request, length, body, read)) return Reply(in.unique, EINVAL);
            if (in.nodeid != kFileNode) return Reply(in.unique, EISDIR);
            // May leave without a reply: a held or queued read is answered later by its `unique`.
            return Read(in.unique, read.offset, std::min<std::uint32_t>(read.size, kMaxWrite), in.pid);
        }
        case FUSE_READDIR: {
            fuse_read_in read{};
            if (!Take(request, length, body, read)) return Reply(in.unique, EINVAL);
            const std::pair<std::uint64_t, std::string> entries[] = {
                {kRootNode, "."}, {kRootNode, ".."}, {kFileNode, name_}};
            std::vector<char> out;
            // The offset is the index to go on from, taken from d.off of the last entry; at 3 the
            // reply is empty, which ends the listing.
            for (std::uint64_t i = read.offset; i < std::size(entries); ++i) {
                const auto& [node, entryName] = entries[i];
                fuse_dirent d{};
                d.ino = node;
                d.off = i + 1;
                d.namelen = static_cast<std::uint32_t>(entryName.size());
                d.type = node == kFileNode ? DT_REG : DT_DIR;
                // Padded to 8 bytes, as the next entry starts right after: "." takes 24 + 1 = 25,
                // so 32.
                const std::size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + entryName.size());
                if (out.size() + size > read.size) break;
                const std::size_t at = out.size();
                out.resize(at + size, 0);
                std::memcpy(out.data() + at, &d, FUSE_NAME_OFFSET);
                std::memcpy(out.data() + at + FUSE_NAME_OFFSET, entryName.data(), entryName.size());
            }
            return Reply(in.unique, 0, out.data(), out.size());
        }
        case FUSE_STATFS: {
            fuse_statfs_out out{};
            out.st.bsize = 4096;
            out.st.frsize = 4096;
            out.st.blocks = (imageSize_ + 4095) / 4096;
            out.st.files = 1;
            out.st.namelen = 255;
            return Reply(in.unique, 0, &out, sizeof out);
        }
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
        case FUSE_FLUSH:
        case FUSE_DESTROY: return Reply(in.unique, 0);
        // With FUSE_INTERRUPT ignored, a signal to a waiting reader does not release its held
        // read.
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT: return;  // no answer is waited for
        default: return Reply(in.unique, ENOSYS);
    }
}

}  // namespace qvtest
