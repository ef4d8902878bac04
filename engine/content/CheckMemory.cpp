#include "engine/content/CheckMemory.h"

#include "platform/os/FreedMemory.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

// What the calling thread holds of any budget: a thread that holds a share
// and asks for another must not wait for itself.
thread_local std::uint64_t t_held = 0;
// The check running on the calling thread: accounts made while it lives count into it.
thread_local CheckMemory::Account* t_account = nullptr;
// What the calling thread gave back since the budget last handed memory back
// to the system (`t_keptAt` tells when, by the budget's count of hand-backs):
// the allocator keeps it for the thread's next allocations.
thread_local std::uint64_t t_kept = 0;
thread_local std::uint64_t t_keptAt = 0;

// The stop is looked at whenever a share comes back, and this often besides:
// it has no way to wake the wait.
constexpr auto kLookAgain = std::chrono::milliseconds(100);

}  // namespace

// --- Share -------------------------------------------------------------------

CheckMemory::Share::~Share() { GiveBack(); }

CheckMemory::Share::Share(Share&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), holder_(other.holder_) {}

CheckMemory::Share& CheckMemory::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        GiveBack();
        owner_ = std::exchange(other.owner_, nullptr);
        holder_ = other.holder_;
    }
    return *this;
}

// Written only on the thread that owns the share, under the budget's lock.
std::uint64_t CheckMemory::Share::Bytes() const { return owner_ ? holder_->held : 0; }

void CheckMemory::Share::GiveBack() {
    if (!owner_) return;
    owner_->Release(holder_);
    owner_ = nullptr;
}

// --- Account -----------------------------------------------------------------

CheckMemory::Account::Account(CheckMemory& memory, std::function<bool()> stopped, std::uint64_t most)
    : memory_(memory), stopped_(std::move(stopped)), most_(most) {
    if (t_account && &t_account->memory_ == &memory_) outer_ = t_account;
    else if (!t_account) t_account = this;
}

CheckMemory::Account::~Account() {
    if (t_account == this) t_account = nullptr;
}

bool CheckMemory::Account::Use(std::uint64_t bytes) {
    Account& root = Root();
    if (bytes == 0) return true;
    const std::uint64_t want = root.used_ + bytes;
    const std::uint64_t most = std::min(root.most_, memory_.Total());
    if (bytes > most || want > most) {
        root.refused_ = Refusal::kTooMuch;
        return false;
    }
    const std::uint64_t has = root.share_.Bytes();
    if (want > has) {
        // A step at a time, a larger one as the holding grows, so a check
        // that grows by the byte asks the budget seldom.
        const std::uint64_t step = std::max({want - has, kAccountStep, has / 4});
        const std::uint64_t more = std::min(step, most - has);
        Refusal refused = Refusal::kNone;
        if (!root.share_) {
            root.share_ = memory_.Open(more, most, root.stopped_, refused);
        } else {
            refused = memory_.Grow(root.share_, more, root.stopped_);
        }
        if (refused != Refusal::kNone) {
            root.refused_ = refused;
            return false;
        }
    }
    root.used_ = want;
    return true;
}

void CheckMemory::Account::Free(std::uint64_t bytes) {
    Account& root = Root();
    root.used_ -= std::min(bytes, root.used_);
    // A check that let go of much gives back what it no longer needs.
    const std::uint64_t has = root.share_.Bytes();
    const std::uint64_t keep = std::max(root.used_ + root.used_ / 4, kAccountStep);
    if (has > keep + kAccountStep * 4) memory_.Shrink(root.share_, has - keep);
}

bool CheckMemory::Counted::Set(std::uint64_t bytes) {
    if (bytes == bytes_) return true;
    if (bytes > bytes_) {
        if (!account_.Use(bytes - bytes_)) return false;
    } else {
        account_.Free(bytes_ - bytes);
    }
    bytes_ = bytes;
    return true;
}

// --- The budget ----------------------------------------------------------------

CheckMemory::CheckMemory(std::uint64_t total) : total_(total) {}

CheckMemory& CheckMemory::Shared() {
    static CheckMemory memory(kSharedBytes);
    return memory;
}

bool CheckMemory::Fits(const Holder* holder, std::uint64_t bytes, std::uint64_t claim) const {
    if (held_ > total_ || bytes > total_ - held_) return false;
    // Every holder must still have a way to its end: in some order each may
    // grow to its claim from what is left and then give it all back. Taking
    // them by what they may still need, least first, finds that order when
    // there is one.
    struct Need {
        std::uint64_t need;
        std::uint64_t held;
    };
    std::vector<Need> needs;
    needs.reserve(holders_.size() + 1);
    for (const Holder& h : holders_) {
        const std::uint64_t held = &h == holder ? h.held + bytes : h.held;
        const std::uint64_t most = std::min(h.claim, total_);
        needs.push_back({most > held ? most - held : 0, held});
    }
    if (!holder) {
        const std::uint64_t most = std::min(claim, total_);
        needs.push_back({most > bytes ? most - bytes : 0, bytes});
    }
    std::sort(needs.begin(), needs.end(), [](const Need& a, const Need& b) { return a.need < b.need; });
    std::uint64_t left = total_ - held_ - bytes;
    for (const Need& n : needs) {
        if (n.need > left) return false;
        left += n.held;
    }
    return true;
}

void CheckMemory::Kept(std::int64_t bytes) {
    if (t_keptAt != handBacks_) {
        t_kept = 0;
        t_keptAt = handBacks_;
    }
    // A share granted is first made of what the thread freed before.
    const std::uint64_t change = bytes < 0 ? std::min(static_cast<std::uint64_t>(-bytes), t_kept) : static_cast<std::uint64_t>(bytes);
    if (bytes < 0) {
        t_kept -= change;
        kept_ -= std::min(change, kept_);
    } else {
        t_kept += change;
        kept_ += change;
    }
}

bool CheckMemory::HandBack() {
    if (held_ + kept_ <= total_) return false;
    kept_ = 0;
    ++handBacks_;
    return true;
}

void CheckMemory::LeaveLine(std::uint64_t ticket) {
    const auto at = std::find(line_.begin(), line_.end(), ticket);
    if (at != line_.end()) line_.erase(at);
}

CheckMemory::Share CheckMemory::Take(std::uint64_t bytes, const std::function<bool()>& stopped) {
    Refusal refused = Refusal::kNone;
    return Open(bytes, bytes, stopped, refused);
}

CheckMemory::Share CheckMemory::Open(std::uint64_t bytes, std::uint64_t claim, const std::function<bool()>& stopped,
                                     Refusal& refused) {
    std::unique_lock hold(lock_);
    if (bytes > total_) {
        refused = Refusal::kTooMuch;
        return {};
    }
    const std::uint64_t ticket = nextTicket_++;
    line_.push_back(ticket);
    for (;;) {
        // In turn: behind every check that came first, and behind the
        // holders that wait to grow.
        if (FirstInLine(ticket) && growing_ == 0 && Fits(nullptr, bytes, claim)) break;
        if (bytes > total_) refused = Refusal::kTooMuch;
        else if (t_held > 0) refused = Refusal::kTooMuch;  // it would wait for what its thread holds
        else if (stopped && stopped()) refused = Refusal::kStopped;
        if (refused != Refusal::kNone) {
            LeaveLine(ticket);
            hold.unlock();
            // The next in line may be served now.
            returned_.notify_all();
            return {};
        }
        ++waiting_;
        returned_.wait_for(hold, kLookAgain);
        --waiting_;
    }
    LeaveLine(ticket);
    holders_.push_front({bytes, std::max(claim, bytes)});
    held_ += bytes;
    t_held += bytes;
    Kept(-static_cast<std::int64_t>(bytes));
    const bool handBack = HandBack();
    Share share(this, holders_.begin());
    hold.unlock();
    if (handBack) platform::ReturnFreedMemory();
    // The next in line may fit too.
    returned_.notify_all();
    return share;
}

CheckMemory::Refusal CheckMemory::Grow(Share& share, std::uint64_t bytes, const std::function<bool()>& stopped) {
    std::unique_lock hold(lock_);
    Holder& holder = *share.holder_;
    for (;;) {
        if (holder.held + bytes > std::min(holder.claim, total_)) return Refusal::kTooMuch;
        if (Fits(&holder, bytes, 0)) break;
        // Its thread holds other shares too: those would not come back while it waits.
        if (t_held > holder.held) return Refusal::kTooMuch;
        if (stopped && stopped()) return Refusal::kStopped;
        ++growing_;
        ++waiting_;
        returned_.wait_for(hold, kLookAgain);
        --waiting_;
        --growing_;
    }
    holder.held += bytes;
    held_ += bytes;
    t_held += bytes;
    Kept(-static_cast<std::int64_t>(bytes));
    const bool handBack = HandBack();
    hold.unlock();
    if (handBack) platform::ReturnFreedMemory();
    return Refusal::kNone;
}

void CheckMemory::Shrink(Share& share, std::uint64_t bytes) {
    {
        const std::lock_guard hold(lock_);
        Holder& holder = *share.holder_;
        bytes = std::min(bytes, holder.held);
        holder.held -= bytes;
        held_ -= std::min(bytes, held_);
        Kept(static_cast<std::int64_t>(bytes));
    }
    t_held -= std::min(bytes, t_held);
    returned_.notify_all();
}

void CheckMemory::Release(std::list<Holder>::iterator holder) {
    std::uint64_t bytes = 0;
    {
        const std::lock_guard hold(lock_);
        bytes = holder->held;
        held_ -= std::min(bytes, held_);
        Kept(static_cast<std::int64_t>(bytes));
        holders_.erase(holder);
    }
    t_held -= std::min(bytes, t_held);
    returned_.notify_all();
}

std::uint64_t CheckMemory::Total() const {
    const std::lock_guard hold(lock_);
    return total_;
}

std::uint64_t CheckMemory::Held() const {
    const std::lock_guard hold(lock_);
    return held_;
}

std::size_t CheckMemory::Waiting() const {
    const std::lock_guard hold(lock_);
    return waiting_;
}

void CheckMemory::SetTotal(std::uint64_t total) {
    {
        const std::lock_guard hold(lock_);
        total_ = total;
    }
    returned_.notify_all();
}
