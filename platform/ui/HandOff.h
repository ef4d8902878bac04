// Tells ThreadSanitizer about the order Qt gives when one thread hands data to
// another: Qt is built without the sanitizer, so the locks behind its posted
// events and queued calls are invisible to it, and the receiver's first read of
// what the sender wrote would look like a race. The sender marks a hand-off
// object before Qt queues it, the receiver marks the same object before it
// reads; outside a ThreadSanitizer build both marks are nothing.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define QV_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_TSAN 1
#endif
#endif

#ifdef QV_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace platform::ui {

// Everything this thread wrote before the release is seen by a thread after
// its acquire of the same address.
inline void HandOffRelease([[maybe_unused]] const void* token) {
#ifdef QV_TSAN
    __tsan_release(const_cast<void*>(token));
#endif
}
inline void HandOffAcquire([[maybe_unused]] const void* token) {
#ifdef QV_TSAN
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// The call Qt keeps for InvokeHandedOff. Qt copies it into storage of its
// own on the caller's thread, runs it on the context's thread and deletes it
// on either (a blocking call's caller may drop the last reference): each
// copy marks itself once made, and the run and the delete mark it before
// they look at it.
template <class Work>
class HandedOffCall {
public:
    // `wake`, when given, goes with the last copy of the call.
    explicit HandedOffCall(std::shared_ptr<Work> work, std::shared_ptr<void> wake = {})
        : work_(std::move(work)), wake_(std::move(wake)) {
        HandOffRelease(this);
    }
    HandedOffCall(const HandedOffCall& other) : work_(other.work_), wake_(other.wake_) { HandOffRelease(this); }
    HandedOffCall(HandedOffCall&& other) noexcept : work_(std::move(other.work_)), wake_(std::move(other.wake_)) {
        HandOffRelease(this);
    }
    HandedOffCall& operator=(const HandedOffCall&) = delete;
    HandedOffCall& operator=(HandedOffCall&&) = delete;
    ~HandedOffCall() { HandOffAcquire(this); }

    void operator()() const {
        HandOffAcquire(this);
        HandOffAcquire(work_.get());
        (*work_)();
        HandOffRelease(work_.get());
        HandOffRelease(this);
    }

private:
    std::shared_ptr<Work> work_;
    std::shared_ptr<void> wake_;
};

// Wakes a blocking InvokeHandedOff when Qt lets go of the call: after it
// ran, or unrun when its context went away first.
class HandedOffWait {
public:
    void Finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        done_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return finished_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
};

// QMetaObject::invokeMethod(context, work, type) with the hand-off marked:
// the call sees what the caller wrote before it, and with a blocking
// connection the caller sees what the call wrote. A blocking call is queued
// and waited for on a lock of ours: Qt's own blocking call keeps its return
// slot on the caller's stack and reads it after the call, which the sanitizer
// would take for a race with the caller's next use of that stack. False when
// Qt refused the call.
template <class Work>
bool InvokeHandedOff(QObject* context, Work&& work, Qt::ConnectionType type) {
    using Stored = std::decay_t<Work>;
    auto box = std::make_shared<Stored>(std::forward<Work>(work));
    const void* token = box.get();
    HandOffRelease(token);
    HandOffRelease(context);
    // A blocking call on the caller's own thread would wait for itself.
    if (type == Qt::BlockingQueuedConnection && context != nullptr && context->thread() == QThread::currentThread())
        type = Qt::DirectConnection;
    if (type != Qt::BlockingQueuedConnection)
        return QMetaObject::invokeMethod(context, HandedOffCall<Stored>(std::move(box)), type);
    auto wait = std::make_shared<HandedOffWait>();
    // The last copy of the call, Qt's, wakes the caller as it goes.
    std::shared_ptr<void> wake(nullptr, [wait](void*) { wait->Finish(); });
    const bool queued = QMetaObject::invokeMethod(
        context, HandedOffCall<Stored>(std::move(box), std::move(wake)), Qt::QueuedConnection);
    if (queued) wait->Wait();
    HandOffAcquire(token);
    return queued;
}

}  // namespace platform::ui
