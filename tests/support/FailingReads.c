// Preloaded (LD_PRELOAD) into a program under test, this makes it see a
// failing drive: every pread of one file that touches a chosen 512-byte
// sector fails with EIO, as the kernel answers a read of a medium error, so
// the program's own disk code meets the failure exactly as on a real disk.
//
//   QV_FAILING_FILE     the file (a disk image) whose reads fail
//   QV_FAILING_SECTORS  the sectors: "5,9,100-1099" (ranges include their end)
//   QV_FAILING_COUNT    when set, a file that receives the number of failed
//                       reads when the program exits (and, with the next
//                       one set, the number when the interrupt came)
//   QV_FAILING_INTERRUPT_AT  when set to n, the n-th failed read sends the
//                       program SIGINT, as a user's Ctrl-C during a read
//                       that a dying drive takes seconds over; the signal
//                       goes to the reading thread, whose handler has run
//                       when the read fails, so the stop comes at that read
//                       however busy the machine is
//   QV_FAILING_FROM_WHEN  when set to a path, the sectors fail only once
//                       that path exists (a recovery's target folder: the
//                       damage is met only by the recovery)
//   QV_FAILING_UNTIL    when set to a path, the sectors fail only until
//                       that path exists (they fail for the scan and read
//                       for the recovery that made its target folder)
//   QV_FAILING_DIES     when set, the first failed read kills the drive:
//                       every read after it fails, wherever it asks; set to
//                       "at-sector", only a failed read that starts on a
//                       failing sector does, so that a drive stops answering
//                       at that sector after everything before it read
//   QV_FAILING_ERRNO    "ENODEV" or "ENXIO": what failed reads answer, as a
//                       device that went away does (EIO otherwise)
//   QV_FAILING_UNLINK   with QV_FAILING_DIES, the file is removed as the
//                       drive dies, so that it does not open again
//   QV_FAILING_DELAY_MS each failed read takes this long, as a dying
//                       drive's retries do
//   QV_FAILING_OUTAGE_READS  with QV_FAILING_DIES, the drive answers again
//                       (every read, the failing sectors too) once this many
//                       reads failed after it died: an outage, as a USB reset
//   QV_FAILING_OUTAGE_MS  the same after this long from its death
//   QV_FAILING_OUTAGE_PAUSES  the same from the first read after the n-th
//                       pause since its death (a pause: sleeps of the
//                       program with no read of the file between them, as
//                       before the program asks the drive again): the drive
//                       answers the question after that pause, however busy
//                       the machine is
//   QV_FAILING_INTERRUPT_AT_BYTE  when set to n, the first read that
//                       reaches byte n of the file (a healthy one) sends the
//                       reading thread SIGINT once it has read: a Ctrl-C when
//                       the reading got that far
//   QV_FAILING_INTERRUPT_AT_BYTE_READ  when set to k, with the one before,
//                       the k-th read that holds byte n (counted from 1)
//                       sends the signal instead: a Ctrl-C when that byte is
//                       read again (a check after the scan that read it)
//   QV_FAILING_INTERRUPT_IN_PAUSE  when set to n (1 when not a number), the
//                       n-th sleep of the program after the drive died (a
//                       pause before the drive is asked again: its first
//                       step, or one later in it or in the next pause) sends
//                       the sleeping thread SIGINT (the failed reads then are
//                       counted as at an interrupt)
//   QV_FAILING_SIGNAL   the signal those interrupts send, by number (SIGINT
//                       when unset): 15 for TERM, as `timeout` sends
//   QV_FAILING_AFTER_STOP  when set, a file that receives, when the program
//                       exits, what it did after the interrupt the library
//                       sent: "reads R sleeps S slept-ms M longest-ms L
//                       threads T" — its reads of the file (failed or not),
//                       the sleeps it began (nanosleep, clock_nanosleep), the
//                       milliseconds they asked for in all and the longest,
//                       and the threads that began them; then "took-ms K",
//                       the milliseconds from the interrupt to the exit (a
//                       figure for a person, never for a test to judge)
//   QV_FAILING_SHORT    when set, a read that starts before a failing sector
//                       answers short with the bytes up to it, as the kernel
//                       answers a read of a disk with a medium error in its
//                       middle; the read after it, at the failing sector,
//                       fails
//   QV_FAILING_MARGINAL  when set to a seed, the sectors are marginal: each
//                       read touching one fails with probability 1/2 (drawn
//                       from the seed, in the order of the reads)
//   QV_FAILING_DIES_AT_READ  when set to k, the drive dies at the file's
//                       k-th read (counted from 0), wherever it asks
//   QV_FAILING_BACK_FROM  a file moved into the file's place as the drive
//                       dies: the disk unplugged and back at its path as
//                       another device; what was opened before stays dead
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum { kMaxRanges = 4096 };

static pthread_once_t g_once = PTHREAD_ONCE_INIT;
static dev_t g_dev;
static ino_t g_ino;
static int g_ready;
static int64_t g_first[kMaxRanges], g_last[kMaxRanges];
static size_t g_ranges;
static long g_failed;  // updated with atomic builtins
static long g_interruptAt;
static long g_failedAtInterrupt = -1;
static const char* g_fromWhen;
static const char* g_until;
static int g_dies, g_diesAtSector, g_unlink, g_errno = EIO;
static long g_delayMs;
static int g_dead;  // read and written with atomic builtins
static int g_over;  // the outage is over: nothing fails (atomic builtins)
static long g_outageReads = -1, g_outageMs = -1, g_outagePauses = -1;
static int g_slept;            // a sleep after the death, no read since (atomic builtins)
static long g_deadPauses;      // pauses after the death (atomic builtins)
static long g_deadReads;       // failed after the death (atomic builtins)
static int64_t g_diedAtMs;     // atomic builtins
static const char* g_file;
static int g_short;
static long long g_interruptAtByte = -1;
static long g_interruptAtByteRead = -1;
static long g_byteReads;  // reads that held that byte (atomic builtins)
static long g_interruptInPause;  // the sleep after the death that interrupts (0: none)
static long g_deadSleeps;        // sleeps begun after the death (atomic builtins)
static int g_signal = SIGINT;
static const char* g_afterStop;
// After the interrupt (atomic builtins): reads of the file, sleeps begun,
// the milliseconds they asked for, the longest, and the threads that slept
// (their ids, up to kMaxSleepers).
enum { kMaxSleepers = 64 };
static long g_readsAfter, g_sleepsAfter, g_sleptMsAfter, g_longestMsAfter;
static long g_sleepers[kMaxSleepers];
static int64_t g_interruptedAtMs;
static int g_interruptSent;  // atomic builtins
static int g_marginal;
static uint64_t g_random;  // the marginal sectors' draws (atomic builtins)
static long g_diesAtRead = -1;
static long g_reads;            // reads of the file (atomic builtins)
static const char* g_backFrom;
static int g_back;              // moved into place (atomic builtins)

static void Setup(void) {
    const char* file = getenv("QV_FAILING_FILE");
    const char* sectors = getenv("QV_FAILING_SECTORS");
    struct stat st;
    if (!file || !sectors || stat(file, &st) != 0) return;
    const char* interrupt = getenv("QV_FAILING_INTERRUPT_AT");
    if (interrupt) g_interruptAt = strtol(interrupt, NULL, 10);
    g_fromWhen = getenv("QV_FAILING_FROM_WHEN");
    g_until = getenv("QV_FAILING_UNTIL");
    g_dies = getenv("QV_FAILING_DIES") != NULL;
    g_diesAtSector = g_dies && strcmp(getenv("QV_FAILING_DIES"), "at-sector") == 0;
    const char* delay = getenv("QV_FAILING_DELAY_MS");
    if (delay) g_delayMs = strtol(delay, NULL, 10);
    g_unlink = getenv("QV_FAILING_UNLINK") != NULL;
    const char* outageReads = getenv("QV_FAILING_OUTAGE_READS");
    if (outageReads) g_outageReads = strtol(outageReads, NULL, 10);
    const char* outageMs = getenv("QV_FAILING_OUTAGE_MS");
    if (outageMs) g_outageMs = strtol(outageMs, NULL, 10);
    const char* outagePauses = getenv("QV_FAILING_OUTAGE_PAUSES");
    if (outagePauses) g_outagePauses = strtol(outagePauses, NULL, 10);
    g_file = file;
    g_short = getenv("QV_FAILING_SHORT") != NULL;
    const char* atByte = getenv("QV_FAILING_INTERRUPT_AT_BYTE");
    if (atByte) g_interruptAtByte = strtoll(atByte, NULL, 10);
    const char* atByteRead = getenv("QV_FAILING_INTERRUPT_AT_BYTE_READ");
    if (atByteRead) g_interruptAtByteRead = strtol(atByteRead, NULL, 10);
    const char* inPause = getenv("QV_FAILING_INTERRUPT_IN_PAUSE");
    if (inPause) {
        g_interruptInPause = strtol(inPause, NULL, 10);
        if (g_interruptInPause <= 0) g_interruptInPause = 1;
    }
    const char* signal = getenv("QV_FAILING_SIGNAL");
    if (signal && strtol(signal, NULL, 10) > 0) g_signal = (int)strtol(signal, NULL, 10);
    g_afterStop = getenv("QV_FAILING_AFTER_STOP");
    const char* marginal = getenv("QV_FAILING_MARGINAL");
    if (marginal) {
        g_marginal = 1;
        g_random = (uint64_t)strtoull(marginal, NULL, 10) * 6364136223846793005ull + 1442695040888963407ull;
    }
    const char* diesAtRead = getenv("QV_FAILING_DIES_AT_READ");
    if (diesAtRead) g_diesAtRead = strtol(diesAtRead, NULL, 10);
    g_backFrom = getenv("QV_FAILING_BACK_FROM");
    const char* error = getenv("QV_FAILING_ERRNO");
    if (error && strcmp(error, "ENODEV") == 0) g_errno = ENODEV;
    if (error && strcmp(error, "ENXIO") == 0) g_errno = ENXIO;
    g_dev = st.st_dev;
    g_ino = st.st_ino;
    for (const char* p = sectors; *p && g_ranges < kMaxRanges;) {
        char* end = NULL;
        const long long first = strtoll(p, &end, 10);
        if (end == p) break;
        long long last = first;
        p = end;
        if (*p == '-') {
            last = strtoll(p + 1, &end, 10);
            p = end;
        }
        g_first[g_ranges] = first;
        g_last[g_ranges] = last;
        ++g_ranges;
        if (*p == ',') ++p;
    }
    g_ready = g_ranges > 0;
}

static int64_t NowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Whether a dead drive's outage is over now.
static int OutageOver(void) {
    if (__atomic_load_n(&g_over, __ATOMIC_RELAXED)) return 1;
    const int over =
        (g_outageReads >= 0 && __atomic_load_n(&g_deadReads, __ATOMIC_RELAXED) >= g_outageReads) ||
        (g_outageMs >= 0 && NowMs() - __atomic_load_n(&g_diedAtMs, __ATOMIC_RELAXED) >= g_outageMs) ||
        (g_outagePauses >= 0 && __atomic_load_n(&g_deadPauses, __ATOMIC_RELAXED) >= g_outagePauses);
    if (over) __atomic_store_n(&g_over, 1, __ATOMIC_RELAXED);
    return over;
}

// One draw of the marginal sectors: whether this read fails.
static int MarginalFails(void) {
    uint64_t seen = __atomic_load_n(&g_random, __ATOMIC_RELAXED), next;
    do {
        next = seen * 6364136223846793005ull + 1442695040888963407ull;
    } while (!__atomic_compare_exchange_n(&g_random, &seen, next, 0, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    return (int)((next >> 33) & 1);
}

// Whether the read fails; with QV_FAILING_SHORT, `*shortBytes` is set to the
// bytes it delivers before its first failing sector when it starts before it.
static int Fails(int fd, size_t count, off_t offset, size_t* shortBytes) {
    pthread_once(&g_once, Setup);
    if (!g_ready || count == 0 || offset < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != g_dev || st.st_ino != g_ino) return 0;
    if (g_diesAtRead >= 0 && !__atomic_load_n(&g_dead, __ATOMIC_RELAXED)) {
        struct stat when;
        if (g_fromWhen && stat(g_fromWhen, &when) != 0) return 0;
        if (__atomic_fetch_add(&g_reads, 1, __ATOMIC_RELAXED) < g_diesAtRead) return 0;
        if (!__atomic_exchange_n(&g_dead, 1, __ATOMIC_RELAXED)) {
            __atomic_store_n(&g_diedAtMs, NowMs(), __ATOMIC_RELAXED);
            if (g_unlink) unlink(g_file);
        }
    }
    if (__atomic_load_n(&g_dead, __ATOMIC_RELAXED)) {
        // Back at the path as another device; the one opened before stays dead.
        if (g_backFrom && !__atomic_exchange_n(&g_back, 1, __ATOMIC_RELAXED)) rename(g_backFrom, g_file);
        // The first read after sleeps ends a pause.
        if (__atomic_exchange_n(&g_slept, 0, __ATOMIC_RELAXED)) __atomic_add_fetch(&g_deadPauses, 1, __ATOMIC_RELAXED);
        if (!g_backFrom && OutageOver()) return 0;
        __atomic_add_fetch(&g_deadReads, 1, __ATOMIC_RELAXED);
        return 1;
    }
    struct stat when;
    if (g_fromWhen && stat(g_fromWhen, &when) != 0) return 0;
    if (g_until && stat(g_until, &when) == 0) return 0;
    const int64_t first = (int64_t)offset / 512, last = ((int64_t)offset + (int64_t)count - 1) / 512;
    int64_t firstFailing = -1;
    for (size_t i = 0; i < g_ranges; ++i) {
        if (g_first[i] > last || g_last[i] < first) continue;
        const int64_t at = g_first[i] > first ? g_first[i] : first;
        if (firstFailing < 0 || at < firstFailing) firstFailing = at;
    }
    if (firstFailing < 0) return 0;
    if (g_marginal && !MarginalFails()) return 0;
    if (g_short && firstFailing > first) {
        *shortBytes = (size_t)(firstFailing * 512 - (int64_t)offset);
        return 0;
    }
    for (size_t i = 0; i < g_ranges; ++i) {
        if (g_first[i] > last || g_last[i] < first) continue;
        const int kills = g_dies && (!g_diesAtSector || first >= g_first[i]);
        if (kills) __atomic_store_n(&g_diedAtMs, NowMs(), __ATOMIC_RELAXED);
        if (kills && !__atomic_exchange_n(&g_dead, 1, __ATOMIC_RELAXED) && g_unlink) unlink(g_file);
        return 1;
    }
    return 0;
}

typedef ssize_t (*PreadFn)(int, void*, size_t, off_t);

// Ctrl-C (or QV_FAILING_SIGNAL) to the calling thread, once: its handler
// has run when this returns.
static void InterruptOnce(void) {
    if (__atomic_exchange_n(&g_interruptSent, 1, __ATOMIC_SEQ_CST)) return;
    g_interruptedAtMs = NowMs();
    syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), g_signal);
}

static int Interrupted(void) { return __atomic_load_n(&g_interruptSent, __ATOMIC_SEQ_CST); }

// A sleep of `want` begun by this thread after the interrupt.
static void NoteSleepAfterStop(const struct timespec* want) {
    const long ms = want ? (long)want->tv_sec * 1000 + want->tv_nsec / 1000000 : 0;
    __atomic_add_fetch(&g_sleepsAfter, 1, __ATOMIC_RELAXED);
    __atomic_add_fetch(&g_sleptMsAfter, ms, __ATOMIC_RELAXED);
    long longest = __atomic_load_n(&g_longestMsAfter, __ATOMIC_RELAXED);
    while (ms > longest &&
           !__atomic_compare_exchange_n(&g_longestMsAfter, &longest, ms, 0, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
    const long self = (long)syscall(SYS_gettid);
    for (int i = 0; i < kMaxSleepers; ++i) {
        long seen = 0;
        if (__atomic_compare_exchange_n(&g_sleepers[i], &seen, self, 0, __ATOMIC_RELAXED, __ATOMIC_RELAXED) ||
            seen == self)
            return;
    }
}

// Whether a read of `count` bytes at `offset` of `fd` is of the file.
static int OfTheFile(int fd) {
    pthread_once(&g_once, Setup);
    struct stat st;
    return g_ready && fstat(fd, &st) == 0 && st.st_dev == g_dev && st.st_ino == g_ino;
}

static ssize_t Read(const char* name, int fd, void* buffer, size_t count, off_t offset) {
    if (Interrupted() && OfTheFile(fd)) __atomic_add_fetch(&g_readsAfter, 1, __ATOMIC_RELAXED);
    size_t shortBytes = count;
    if (Fails(fd, count, offset, &shortBytes)) {
        if (g_delayMs > 0) usleep((useconds_t)(g_delayMs * 1000));
        if (__atomic_add_fetch(&g_failed, 1, __ATOMIC_RELAXED) == g_interruptAt && g_interruptAt > 0) {
            __atomic_store_n(&g_failedAtInterrupt, g_interruptAt, __ATOMIC_RELAXED);
            // To this thread: its handler runs before the read answers.
            InterruptOnce();
        }
        errno = g_errno;
        return -1;
    }
    const PreadFn real = (PreadFn)dlsym(RTLD_NEXT, name);
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    const ssize_t got = real(fd, buffer, shortBytes, offset);
    if (g_interruptAtByte >= 0 && got > 0 && (long long)offset + got > g_interruptAtByte && OfTheFile(fd)) {
        if (g_interruptAtByteRead <= 0) {
            InterruptOnce();
        } else if ((long long)offset <= g_interruptAtByte &&
                   __atomic_add_fetch(&g_byteReads, 1, __ATOMIC_RELAXED) == g_interruptAtByteRead) {
            InterruptOnce();
        }
    }
    return got;
}

typedef int (*NanosleepFn)(const struct timespec*, struct timespec*);
typedef int (*ClockNanosleepFn)(clockid_t, int, const struct timespec*, struct timespec*);

// A pause after the drive died is where QV_FAILING_INTERRUPT_IN_PAUSE stops;
// a sleep after the interrupt is counted.
static void MaybeInterruptInPause(const struct timespec* want) {
    pthread_once(&g_once, Setup);
    if (Interrupted()) {
        NoteSleepAfterStop(want);
        return;
    }
    if (!g_interruptInPause || !__atomic_load_n(&g_dead, __ATOMIC_RELAXED)) return;
    if (__atomic_add_fetch(&g_deadSleeps, 1, __ATOMIC_RELAXED) != g_interruptInPause) return;
    // The failed reads so far, for the count of those after the stop.
    if (!__atomic_load_n(&g_interruptSent, __ATOMIC_RELAXED))
        __atomic_store_n(&g_failedAtInterrupt, __atomic_load_n(&g_failed, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
    InterruptOnce();
}

// A sleep begun after the drive died has ended (QV_FAILING_OUTAGE_PAUSES).
static void NoteSleep(int dead) {
    if (dead) __atomic_store_n(&g_slept, 1, __ATOMIC_RELAXED);
}

int nanosleep(const struct timespec* want, struct timespec* left) {
    MaybeInterruptInPause(want);
    const int dead = __atomic_load_n(&g_dead, __ATOMIC_RELAXED);
    const NanosleepFn real = (NanosleepFn)dlsym(RTLD_NEXT, "nanosleep");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    const int answer = real(want, left);
    NoteSleep(dead);
    return answer;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* want, struct timespec* left) {
    MaybeInterruptInPause(flags & TIMER_ABSTIME ? NULL : want);
    const int dead = __atomic_load_n(&g_dead, __ATOMIC_RELAXED);
    const ClockNanosleepFn real = (ClockNanosleepFn)dlsym(RTLD_NEXT, "clock_nanosleep");
    if (!real) return ENOSYS;
    const int answer = real(clock, flags, want, left);
    NoteSleep(dead);
    return answer;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) { return Read("pread", fd, buffer, count, offset); }
ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) { return Read("pread64", fd, buffer, count, offset); }

// Nothing of the failing drive is held in memory: a read that would be
// answered from memory alone is declined, so every read of the file comes
// through pread above, as every read of a drive does.
typedef ssize_t (*Preadv2Fn)(int, const struct iovec*, int, off_t, int);
static ssize_t ReadV2(const char* name, int fd, const struct iovec* iov, int count, off_t offset, int flags) {
    pthread_once(&g_once, Setup);
    if ((flags & RWF_NOWAIT) && OfTheFile(fd)) {
        errno = EAGAIN;
        return -1;
    }
    const Preadv2Fn real = (Preadv2Fn)dlsym(RTLD_NEXT, name);
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, iov, count, offset, flags);
}
ssize_t preadv2(int fd, const struct iovec* iov, int count, off_t offset, int flags) {
    return ReadV2("preadv2", fd, iov, count, offset, flags);
}
ssize_t preadv64v2(int fd, const struct iovec* iov, int count, off_t offset, int flags) {
    return ReadV2("preadv64v2", fd, iov, count, offset, flags);
}

static void WriteAfterStop(void) {
    if (!g_afterStop) return;
    FILE* f = fopen(g_afterStop, "w");
    if (!f) return;
    int threads = 0;
    while (threads < kMaxSleepers && __atomic_load_n(&g_sleepers[threads], __ATOMIC_RELAXED) != 0) ++threads;
    fprintf(f, "reads %ld sleeps %ld slept-ms %ld longest-ms %ld threads %d took-ms %ld\n",
            __atomic_load_n(&g_readsAfter, __ATOMIC_RELAXED), __atomic_load_n(&g_sleepsAfter, __ATOMIC_RELAXED),
            __atomic_load_n(&g_sleptMsAfter, __ATOMIC_RELAXED), __atomic_load_n(&g_longestMsAfter, __ATOMIC_RELAXED),
            threads, Interrupted() ? (long)(NowMs() - g_interruptedAtMs) : -1L);
    fclose(f);
}

__attribute__((destructor)) static void WriteCount(void) {
    WriteAfterStop();
    const char* out = getenv("QV_FAILING_COUNT");
    if (!out) return;
    FILE* f = fopen(out, "w");
    if (!f) return;
    const long atInterrupt = __atomic_load_n(&g_failedAtInterrupt, __ATOMIC_RELAXED);
    if (atInterrupt >= 0)
        fprintf(f, "%ld %ld\n", __atomic_load_n(&g_failed, __ATOMIC_RELAXED), atInterrupt);
    else
        fprintf(f, "%ld\n", __atomic_load_n(&g_failed, __ATOMIC_RELAXED));
    fclose(f);
}
