// Reference-counted base of browser nodes and list items, and a holder that
// keeps one reference for as long as it lives.
#pragma once

#include <atomic>
#include <utility>

namespace FileSelCtrl {

class XUnknown {
public:
    XUnknown() = default;
    XUnknown(const XUnknown&) = delete;
    XUnknown& operator=(const XUnknown&) = delete;

    int AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Deletes the object when the last reference goes; returns what is left.
    int Release() {
        const int left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    int GetRefCount() const { return refs_.load(std::memory_order_acquire); }

protected:
    virtual ~XUnknown() = default;

private:
    std::atomic<int> refs_{1};
};

// One counted reference: Adopt takes over a reference the caller holds,
// Share adds one.
template <class T>
class Ref {
public:
    Ref() = default;
    static Ref Adopt(T* p) { Ref r; r.p_ = p; return r; }
    static Ref Share(T* p) { if (p) p->AddRef(); return Adopt(p); }
    Ref(const Ref& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept { std::swap(p_, o.p_); return *this; }
    ~Ref() { if (p_) p_->Release(); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* release() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

}  // namespace FileSelCtrl
