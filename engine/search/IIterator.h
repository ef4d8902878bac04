// A cursor over a list of elements (First, Next, IsDone, Current), through
// which the carved-file store hands out its records.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

template <typename T>
class IIterator {
public:
    virtual ~IIterator() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool IsDone() const = 0;
    // The current element; a value-initialised T once past the end.
    virtual T Current() const = 0;
};

namespace iterator_detail {
template <typename T>
const T& Handed(const T& element) { return element; }
// A list of owners hands out what they own.
template <typename T>
T* Handed(const std::unique_ptr<T>& owner) { return owner.get(); }
}  // namespace iterator_detail

// An iterator over a vector it borrows; the vector must outlive it and not
// change during a walk. A vector of owners (Stored = unique_ptr<U>) is walked
// as the pointers they hold (T = U*).
template <typename T, typename Stored = T>
class ListIterator : public IIterator<T> {
public:
    explicit ListIterator(const std::vector<Stored>& list) : list_(list) {}
    void First() override { pos_ = 0; }
    void Next() override { if (pos_ < list_.size()) ++pos_; }
    bool IsDone() const override { return pos_ >= list_.size(); }
    T Current() const override { return pos_ < list_.size() ? iterator_detail::Handed(list_[pos_]) : T{}; }

private:
    const std::vector<Stored>& list_;
    std::size_t pos_ = 0;
};
