// The start sectors of the carved files a deep scan's limit left out, kept so
// that the carved-file trees can weigh them as they weigh the kept ones: only
// those a tree would have listed (in free space of a rebuilt volume, or
// outside every volume) were lost to the limit. Past a bound the starts are
// not kept, and count as listed: what they would have been is not known.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class LeftOutStarts {
public:
    static constexpr std::size_t kKeptStarts = std::size_t{1} << 20;  // 8 MiB of sectors

    void Add(std::int64_t sector);
    // Marks every start not marked yet that `listed` answers true for.
    void MarkListed(const std::function<bool(std::int64_t sector)>& listed);

    std::int64_t Count() const { return count_; }
    std::int64_t First() const { return first_; }
    // The starts marked listed, with those past the bound; the lowest of them
    // (-1 for none).
    std::int64_t ListedCount() const { return listed_ + notKept_; }
    std::int64_t FirstListed() const;
    // Whether `where` answers true for a start, or a start is not kept (it
    // may lie anywhere).
    bool AnyMayBe(const std::function<bool(std::int64_t sector)>& where) const;

private:
    std::vector<std::int64_t> starts_;
    std::vector<bool> marked_;
    std::int64_t count_ = 0;
    std::int64_t first_ = -1;
    std::int64_t listed_ = 0;
    std::int64_t firstListed_ = -1;
    std::int64_t notKept_ = 0;
    std::int64_t firstNotKept_ = -1;
};
