// An intrusive reference count and a holder of one reference. An object
// deriving from RefCounted<T> is made with one reference; AddRef and Release
// change the count atomically from any thread, and the Release that takes it
// to 0 deletes the object as a T (through T's virtual destructor where T has
// one). A T with a protected destructor names RefCounted<T> its friend.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace platform {

template <class T>
class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    // One more reference; answers the count it made.
    int AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // One reference less; deletes the object when none is left. Answers the
    // count left (0: the object is gone).
    int Release() {
        const int left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete static_cast<T*>(this);
        return left;
    }
    int GetRefCount() const { return refs_.load(std::memory_order_acquire); }

protected:
    RefCounted() = default;
    ~RefCounted() = default;

private:
    std::atomic<int> refs_{1};
};

// Holds one reference and releases it when it goes. Adopt (or the explicit
// constructor) takes over a reference the caller holds; Share adds one. A
// holder of a derived type converts to one of its base: a move hands the
// reference over, a copy adds one.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    explicit RefPtr(T* adopted) : p_(adopted) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    RefPtr(RefPtr<U>&& o) noexcept : p_(o.release()) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    RefPtr(const RefPtr<U>& o) : p_(o.get()) {
        if (p_) p_->AddRef();
    }
    static RefPtr Adopt(T* p) { return RefPtr(p); }
    static RefPtr Share(T* p) {
        if (p) p->AddRef();
        return RefPtr(p);
    }
    RefPtr(const RefPtr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~RefPtr() {
        if (p_) p_->Release();
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Hands the reference to the caller.
    T* release() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

// A new T made from `args`, its one reference held by the answer.
template <class T, class... Args>
RefPtr<T> MakeRef(Args&&... args) {
    return RefPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace platform
