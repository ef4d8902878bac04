// The memory the content checks may hold, one budget for the whole process
// however many checks run at once on the check pool's threads (and on the
// writer's): every check counts what it holds against it (the bytes it reads
// through, a ZIP's members, a PDF's tables, a TIFF's directories, a JPEG's
// coefficients) in an Account, which takes shares of the budget as the
// check's holding grows and gives them back when the check ends.
//
// Shares are granted in order: a check that finds the budget spent waits,
// and the ones that come after it wait behind it, however small their
// share. Only a check that holds a share already and needs more goes
// before those that hold none, and only where the budget can still see
// every holder to its end (each may grow to the most one check may hold:
// the largest holder may, and the others together hold no more than the
// rest), so holders that wait to grow never wait for one another. A wait
// ends when a share comes back or at the check's stop. A check that needs
// more than one check may hold, or than the whole budget, gets nothing and
// its file is not checked. Memory a check freed stays with the allocator for
// its thread: when the shares held and what was given back would pass the
// whole, the free pages go back to the system before a new share is used.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>

class CheckMemory {
    struct Holder {
        std::uint64_t held = 0;
        std::uint64_t claim = 0;  // the most it may come to hold
    };

public:
    // The whole budget of the shared one: one check at the most a check may
    // hold and room for the smaller ones beside it.
    static constexpr std::uint64_t kSharedBytes = std::uint64_t{320} << 20;
    // The most one check may hold.
    static constexpr std::uint64_t kMostPerCheck = std::uint64_t{256} << 20;
    // The least share an account takes at once: the small holdings of a
    // check (its window on the bytes, an inflate state) come from one.
    static constexpr std::uint64_t kAccountStep = std::uint64_t{1} << 20;

    // Why memory was not given.
    enum class Refusal : std::uint8_t { kNone, kTooMuch, kStopped };

    // A share of the budget, given back when it ends, on the thread that took
    // it. An empty one holds nothing.
    class Share {
    public:
        Share() = default;
        ~Share();
        Share(Share&& other) noexcept;
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        explicit operator bool() const { return owner_ != nullptr; }
        std::uint64_t Bytes() const;

    private:
        friend class CheckMemory;
        Share(CheckMemory* owner, std::list<Holder>::iterator holder) : owner_(owner), holder_(holder) {}
        void GiveBack();

        CheckMemory* owner_ = nullptr;
        std::list<Holder>::iterator holder_{};
    };

    // What one check holds, counted as it grows; its shares are given back
    // when it ends. The first account made on a thread is the thread's
    // check: an account made on that thread while it lives (a part of the
    // file checked by its own rules, a piece after it) counts into it, so a
    // check never waits for memory it holds itself.
    class Account {
    public:
        // `stopped` is asked while the check waits; `most` is the most the
        // check may hold.
        Account(CheckMemory& memory, std::function<bool()> stopped, std::uint64_t most = kMostPerCheck);
        ~Account();
        Account(const Account&) = delete;
        Account& operator=(const Account&) = delete;

        // Counts `bytes` more in use, waiting for a share where the ones
        // held do not cover them; false, with nothing counted, when the
        // check may not have them (Refused() tells why).
        bool Use(std::uint64_t bytes);
        // Counts `bytes` fewer in use.
        void Free(std::uint64_t bytes);
        std::uint64_t InUse() const { return Root().used_; }
        Refusal Refused() const { return Root().refused_; }

    private:
        Account& Root() { return outer_ ? *outer_ : *this; }
        const Account& Root() const { return outer_ ? *outer_ : *this; }

        CheckMemory& memory_;
        std::function<bool()> stopped_;
        std::uint64_t most_;
        Account* outer_ = nullptr;  // the thread's check, where this one counts into it
        Share share_;
        std::uint64_t used_ = 0;
        Refusal refused_ = Refusal::kNone;
    };

    // The bytes one holding of a check counts (a list, a table), set as it
    // grows and shrinks: before the check allocates them, after it frees
    // them. Counted out when it ends, so it is made before the holding it
    // counts (and ends after it).
    class Counted {
    public:
        explicit Counted(Account& account) : account_(account) {}
        ~Counted() { Set(0); }
        Counted(const Counted&) = delete;
        Counted& operator=(const Counted&) = delete;

        // The holding's bytes now; false, with the count as it was, when the
        // check may not have them.
        bool Set(std::uint64_t bytes);
        std::uint64_t Bytes() const { return bytes_; }

    private:
        Account& account_;
        std::uint64_t bytes_ = 0;
    };

    explicit CheckMemory(std::uint64_t total);
    CheckMemory(const CheckMemory&) = delete;
    CheckMemory& operator=(const CheckMemory&) = delete;

    // The process's one budget, for every check on every thread.
    static CheckMemory& Shared();

    // `bytes` of the budget, a share that does not grow, waited for in turn
    // while other checks hold them. An empty share when `bytes` is more
    // than the whole budget, when `stopped` answers true while it waits (it
    // is asked again whenever a share comes back, and every tenth of a
    // second), or when the calling thread holds a share already and the
    // rest is spent (it would wait for itself).
    Share Take(std::uint64_t bytes, const std::function<bool()>& stopped);

    std::uint64_t Total() const;
    std::uint64_t Held() const;
    // Checks waiting for a share now.
    std::size_t Waiting() const;
    // Sets the whole budget (tests); shares held stay held.
    void SetTotal(std::uint64_t total);

private:
    // A new holder of `bytes` that may grow to `claim`, granted in turn.
    Share Open(std::uint64_t bytes, std::uint64_t claim, const std::function<bool()>& stopped, Refusal& refused);
    // `bytes` more for `share`'s holder, before any check that holds none.
    Refusal Grow(Share& share, std::uint64_t bytes, const std::function<bool()>& stopped);
    void Shrink(Share& share, std::uint64_t bytes);
    void Release(std::list<Holder>::iterator holder);
    // Whether `bytes` more for `holder` (a new one when it is nullptr, of
    // `claim`) fit in what is left and leave every holder a way to its end.
    bool Fits(const Holder* holder, std::uint64_t bytes, std::uint64_t claim) const;
    // The ticket at the head of the line, or none.
    bool FirstInLine(std::uint64_t ticket) const { return !line_.empty() && line_.front() == ticket; }
    void LeaveLine(std::uint64_t ticket);
    // Whether the memory given back, which the allocator may still keep
    // for the threads that freed it, must be handed back to the system
    // before a share just granted is used: the shares held and what was
    // given back since would pass the whole. Counts it as handed back.
    bool HandBack();
    // Counts `bytes` given back by the calling thread (fewer: taken again).
    void Kept(std::int64_t bytes);

    mutable std::mutex lock_;
    std::condition_variable returned_;
    std::uint64_t total_;            // guarded by lock_
    std::uint64_t held_ = 0;         // guarded by lock_
    std::list<Holder> holders_;      // guarded by lock_
    std::deque<std::uint64_t> line_;  // tickets of checks waiting for a first share, in order; guarded by lock_
    std::uint64_t nextTicket_ = 0;   // guarded by lock_
    std::size_t growing_ = 0;        // holders waiting to grow; guarded by lock_
    std::size_t waiting_ = 0;        // guarded by lock_
    std::uint64_t kept_ = 0;         // given back and not taken again since the last hand-back; guarded by lock_
    std::uint64_t handBacks_ = 0;    // guarded by lock_
};
