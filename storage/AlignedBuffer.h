// A page-aligned block of memory for raw disk reads. Allocation may fail
// (the caller then reads another way); it never ends the process.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

class AlignedBuffer {
public:
    static constexpr std::size_t kAlignment = 4096;

    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t bytes) { Allocate(bytes); }

    bool Allocate(std::size_t bytes) {
        const std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
        m_data.reset(rounded ? static_cast<unsigned char*>(std::aligned_alloc(kAlignment, rounded)) : nullptr);
        m_size = m_data ? bytes : 0;
        return m_data != nullptr;
    }
    unsigned char* data() { return m_data.get(); }
    std::size_t size() const { return m_size; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    struct Free {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    std::unique_ptr<unsigned char, Free> m_data;
    std::size_t m_size = 0;
};
