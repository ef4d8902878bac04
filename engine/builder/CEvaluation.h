// Ranks the candidate partitions of a deep scan by their evidence and chooses
// which become result trees: the best ones that do not overlap, a close
// runner-up, and a candidate the size of the whole device.
#pragma once

#include <cstdint>
#include <vector>

class CSearchedPartitionInfo;

class CEvaluation {
public:
    // A runner-up this close to the best is chosen too.
    static constexpr double kRunnerUpMargin = 0.1;
    // Sizes within this many bytes of the device count as the whole device.
    static constexpr std::int64_t kWholeDeviceSlackBytes = 0x1000000;

    virtual ~CEvaluation() = default;

    void Init(std::int64_t deviceSectors, int option);
    // Borrows the candidate (see CSearchedPartitionInfo.h for ownership); true.
    bool AddCandidate(CSearchedPartitionInfo* partition);
    // Evaluates on the first call, then appends the chosen candidates while
    // the vector holds fewer than the limit (1; 2 with a whole-device
    // candidate after the first; 4 with the option); the number appended.
    int GetResult(std::vector<CSearchedPartitionInfo*>& out);
    // Forgets every candidate (the builder's Finish: the searches may go).
    void Clear();

    // The candidates, sorted once evaluated.
    const std::vector<CSearchedPartitionInfo*>& Candidates() const { return candidates_; }

private:
    void Evaluate();

    std::vector<CSearchedPartitionInfo*> candidates_;
    std::int64_t deviceSectors_ = 0;
    bool evaluated_ = false;
    int option_ = 0;
};
