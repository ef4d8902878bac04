// A cursor over a list of elements (First, Next, IsDone, Current), through
// which the carved-file store hands out its records.
#pragma once

#include <cstddef>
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

// An iterator over a vector it borrows; the vector must outlive it and not
// change during a walk.
template <typename T>
class ListIterator : public IIterator<T> {
public:
    explicit ListIterator(const std::vector<T>& list) : list_(list) {}
    void First() override { pos_ = 0; }
    void Next() override { if (pos_ < list_.size()) ++pos_; }
    bool IsDone() const override { return pos_ >= list_.size(); }
    T Current() const override { return pos_ < list_.size() ? list_[pos_] : T{}; }

private:
    const std::vector<T>& list_;
    std::size_t pos_ = 0;
};
