// The memory the content checks may have their decoders hold, one budget for
// the whole process however many checks run at once on the check pool's
// threads: a check that needs much (a progressive JPEG's coefficients) takes
// its share before it decodes and gives it back when done. A check that
// finds the budget spent waits until another gives its share back, or until
// its stop; one that needs more than the whole budget gets nothing, and its
// file is not checked.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

class CheckMemory {
public:
    // The whole budget of the shared one: one check at the most a check may
    // hold (256 MiB) and room for the smaller ones beside it.
    static constexpr std::uint64_t kSharedBytes = std::uint64_t{320} << 20;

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
        std::uint64_t Bytes() const { return bytes_; }

    private:
        friend class CheckMemory;
        Share(CheckMemory* owner, std::uint64_t bytes) : owner_(owner), bytes_(bytes) {}
        void GiveBack();

        CheckMemory* owner_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    explicit CheckMemory(std::uint64_t total);
    CheckMemory(const CheckMemory&) = delete;
    CheckMemory& operator=(const CheckMemory&) = delete;

    // The process's one budget, for every check on every thread.
    static CheckMemory& Shared();

    // `bytes` of the budget, waited for while other checks hold them. An
    // empty share when `bytes` is more than the whole budget, when `stopped`
    // answers true while it waits (it is asked again whenever a share comes
    // back, and every tenth of a second), or when the calling thread holds a
    // share already and the rest is spent (it would wait for itself).
    Share Take(std::uint64_t bytes, const std::function<bool()>& stopped);

    std::uint64_t Total() const;
    std::uint64_t Held() const;
    // Checks waiting for a share now.
    std::size_t Waiting() const;
    // Sets the whole budget (tests); shares held stay held.
    void SetTotal(std::uint64_t total);

private:
    void Release(std::uint64_t bytes);

    mutable std::mutex lock_;
    std::condition_variable returned_;
    std::uint64_t total_;      // guarded by lock_
    std::uint64_t held_ = 0;   // guarded by lock_
    std::size_t waiting_ = 0;  // guarded by lock_
};
