/*
 * Checks the reference count kept inside RefCounted objects and the holder RefPtr that works on
 * it. The destructor of Derived raises g_deleted, which shows how often an object was deleted and
 * that a delete through Base reached the derived class. Each test sets it to 0 first and expects 1
 * once the last reference is gone.
 */
#include "platform/os/RefCounted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_deleted{0};

// Counted through its base with a protected virtual destructor, as the
// file properties and the browser's nodes are.
class Base : public platform::RefCounted<Base> {
protected:
    virtual ~Base() = default;

private:
    // Release in RefCounted deletes the object as a Base, whose destructor is protected, so it
    // needs this access.
    friend class platform::RefCounted<Base>;
};

class Derived : public Base {
protected:
    ~Derived() override { ++g_deleted; }
};

class Made : public Derived {};

}  // namespace

TEST(RefCounted, CountsFromOneAndTheLastReleaseDeletesThroughTheBase) {
    g_deleted = 0;
    Base* p = new Made;
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(p->AddRef(), 2);
    EXPECT_EQ(p->Release(), 1);
    EXPECT_EQ(g_deleted.load(), 0);
    EXPECT_EQ(p->Release(), 0);
    EXPECT_EQ(g_deleted.load(), 1);
}

TEST(RefCounted, ReferencesTakenAndDroppedOnManyThreadsDeleteOnce) {
    g_deleted = 0;
    Base* p = new Made;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        p->AddRef();  // each thread's own reference
        threads.emplace_back([p] {
            for (int i = 0; i < 20000; ++i) {
                p->AddRef();
                p->Release();
            }
            p->Release();
        });
    }
    for (std::thread& t : threads) t.join();
    // The first reference was held throughout, so the count could not reach 0 during the 4 * 20000
    // pairs. A lost update would show here as a count other than 1 or as an early deletion.
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(g_deleted.load(), 0);
    p->Release();
    EXPECT_EQ(g_deleted.load(), 1);
}

TEST(RefCounted, HolderAdoptsSharesAndReleases) {
    g_deleted = 0;
    {
        // Adopt takes over the count of 1 a new object starts with, while Share below adds a
        // reference of its own and makes it 2.
        auto adopted = platform::RefPtr<Base>::Adopt(new Made);
        EXPECT_EQ(adopted->GetRefCount(), 1);
        auto shared = platform::RefPtr<Base>::Share(adopted.get());
        EXPECT_EQ(adopted->GetRefCount(), 2);
        platform::RefPtr<Base> copy = shared;
        EXPECT_EQ(adopted->GetRefCount(), 3);
        platform::RefPtr<Base> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(adopted->GetRefCount(), 3);
        shared = platform::RefPtr<Base>();
        EXPECT_EQ(adopted->GetRefCount(), 2);
        // release empties the holder without lowering the count, so the reference now belongs to
        // this code, which must give it back by hand. After that only adopted keeps the object,
        // until the block ends.
        Base* handed = moved.release();
        EXPECT_EQ(handed->GetRefCount(), 2);
        handed->Release();
        EXPECT_EQ(g_deleted.load(), 0);
    }
    EXPECT_EQ(g_deleted.load(), 1);
    EXPECT_FALSE(platform::RefPtr<Base>::Share(nullptr));
}

TEST(RefCounted, HolderOfTheDerivedTypeConvertsToTheBase) {
    g_deleted = 0;
    {
        platform::RefPtr<Made> made = platform::MakeRef<Made>();
        EXPECT_EQ(made->GetRefCount(), 1);
        platform::RefPtr<Base> copied = made;  // a copy adds a reference
        EXPECT_EQ(made->GetRefCount(), 2);
        EXPECT_EQ(copied.get(), made.get());
        Made* raw = made.get();
        platform::RefPtr<Base> moved = std::move(made);  // a move hands it over
        EXPECT_FALSE(made);
        EXPECT_EQ(moved.get(), raw);
        EXPECT_EQ(raw->GetRefCount(), 2);
        // Assigning an empty holder drops the reference copied had, from 2 to 1. The last one, in
        // moved, goes at the end of the block.
        copied = platform::RefPtr<Derived>();  // assigned from another type
        EXPECT_EQ(raw->GetRefCount(), 1);
        EXPECT_EQ(g_deleted.load(), 0);
    }
    EXPECT_EQ(g_deleted.load(), 1);
}
