#include "storage/Memory.h"

#include "platform/os/OutOfMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

// gcc names AddressSanitizer with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ASAN 1
#endif
#endif

#if defined(QV_ASAN)
// Let malloc report failure by returning null, as the C library does, so the
// out-of-memory path can be tested under AddressSanitizer too.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

void MarkerHook() {
    std::fputs("out-of-memory hook reached\n", stderr);
    std::_Exit(3);
}

// Far more than any machine has; volatile so the compiler cannot fold it away.
volatile std::size_t g_hugeSize = std::numeric_limits<std::size_t>::max() / 2;

}  // namespace

TEST(Memory, BlocksAreUsableAndInterchangeableWithFree) {
    auto* p = static_cast<unsigned char*>(MemAlloc(4096));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, 4096);
    EXPECT_EQ(p[4095], 0xAB);
    MemFree(p);
    void* zero = MemAlloc(0);
    EXPECT_NE(zero, nullptr);
    std::free(zero);  // same heap as malloc
    MemFree(nullptr);
}

TEST(MemoryDeathTest, MemAllocThatCannotBeSatisfiedEndsInTheHook) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::SetOutOfMemoryHook(&MarkerHook);
            void* p = MemAlloc(g_hugeSize);
            std::fprintf(stderr, "returned %p\n", p);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "out-of-memory hook reached");
}

TEST(MemoryDeathTest, OperatorNewThatCannotBeSatisfiedEndsInTheHook) {
#if defined(QV_ASAN)
    GTEST_SKIP() << "AddressSanitizer's operator new reports the failure itself";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::SetOutOfMemoryHook(&MarkerHook);
            char* p = new char[g_hugeSize];
            std::fprintf(stderr, "returned %p\n", static_cast<void*>(p));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "out-of-memory hook reached");
#endif
}

TEST(MemoryDeathTest, WithoutAHookTheProcessAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            platform::SetOutOfMemoryHook(nullptr);
            MemAlloc(g_hugeSize);
            std::_Exit(0);
        },
        "out of memory");
}
