// The choice among candidate partitions: scores from evidence, the greedy
// choice of non-overlapping candidates, the close runner-up, the candidate as
// large as the device, and the result limits.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/builder/CEvaluation.h"
#include "engine/search/CSearchedPartitionInfo.h"

namespace {

// Input for one candidate. Its raw score is evidence plus 50 per confirmation plus 1 per type
// match: in the weights case B gets 1 + 2 * 50 = 101 and C gets 1 + 90 = 91, so both sort ahead of
// A with 1.
struct Candidate {
    std::string name;
    std::int64_t start;
    std::int64_t total;
    std::int64_t evidence;
    std::int64_t confirmations = 0;
    std::int64_t typeMatches = 0;
};

struct Case {
    std::string what;
    std::int64_t deviceSectors;
    // With 0 the rows expect one result, or two when a whole-device candidate has moved up behind
    // the best one; with 1 they expect up to four, including a close runner-up over the same
    // range.
    int option;
    std::vector<Candidate> candidates;
    std::vector<std::string> result;       // returned, in order
    // Covers candidates that were not chosen too, so a row can tell a candidate that lost from one
    // that was chosen but fell to the limit.
    std::vector<std::string> sortedOrder;  // the candidate list afterwards
    std::vector<std::string> marked;       // wholeDeviceMark set
};

constexpr std::int64_t kDevice = 1000000;
// 32768 sectors. On kDevice a candidate of 967232 sectors is still marked as the whole device, and
// one of 967231 is not.
constexpr std::int64_t kSlack = 0x1000000 / 512;  // 16 MiB in sectors

// Turns pointers back into names by position, so owned[i] must have been built from cs[i]. A
// pointer that is not in owned adds no name and shows up as a shorter list.
std::vector<std::string> Names(const std::vector<CSearchedPartitionInfo*>& list,
                               const std::vector<std::unique_ptr<CSearchedPartitionInfo>>& owned,
                               const std::vector<Candidate>& cs) {
    std::vector<std::string> out;
    for (auto* p : list)
        for (std::size_t i = 0; i < owned.size(); ++i)
            if (owned[i].get() == p) out.push_back(cs[i].name);
    return out;
}

}  // namespace

TEST(Evaluation, ChoosesByEvidenceWithoutOverlapAndHonoursTheLimits) {
    // Raw scores: 1000 and 708 give 1.0 and 0.95 (within the runner-up
    // margin); 1000 and 400 give 1.0 and 0.87.
    const Case cases[] = {
        {"no candidates", kDevice, 0, {}, {}, {}, {}},
        {"one candidate without evidence is still chosen", kDevice, 0, {{"A", 0, 100, 0}}, {"A"}, {"A"}, {}},
        {"same range, close runner-up chosen but over the limit", kDevice, 0,
         {{"B", 0, 100, 708}, {"A", 0, 100, 1000}}, {"A"}, {"A", "B"}, {}},
        {"same range, close runner-up returned with the option", kDevice, 1,
         {{"B", 0, 100, 708}, {"A", 0, 100, 1000}}, {"A", "B"}, {"A", "B"}, {}},
        {"same range, runner-up too far behind", kDevice, 1, {{"A", 0, 100, 1000}, {"B", 0, 100, 400}}, {"A"},
         {"A", "B"}, {}},
        {"greedy: overlapping middle candidate loses, both neighbours kept", kDevice, 1,
         {{"A", 0, 100, 1000}, {"B", 50, 100, 900}, {"C", 100, 100, 800}}, {"A", "C"}, {"A", "B", "C"}, {}},
        {"confirmations weigh 50 each, type matches 1", kDevice, 1,
         {{"A", 0, 100, 1, 0, 0}, {"B", 0, 100, 1, 2, 0}, {"C", 200, 100, 1, 0, 90}}, {"B", "C"}, {"B", "C", "A"}, {}},
        {"past the end of the device: only the fallback chooses it", kDevice, 0, {{"A", kDevice - 10, 100, 1000}},
         {"A"}, {"A"}, {}},
        {"whole-device candidate at position 3 moves to position 2 and raises the limit", kDevice, 0,
         {{"A", 0, 100, 1000}, {"B", 200, 100, 700}, {"C", 400, 100, 300}, {"W", 0, kDevice - kSlack, 10}},
         {"A", "W"}, {"A", "W", "B", "C"}, {"W"}},
        {"whole device one sector beyond the slack is not marked", kDevice, 0,
         {{"A", 0, 100, 1000}, {"B", 200, 100, 700}, {"C", 400, 100, 300}, {"W", 0, kDevice - kSlack - 1, 10}},
         {"A"}, {"A", "B", "C", "W"}, {}},
        {"whole-device candidate first: nothing more happens", kDevice, 0,
         {{"W", 0, kDevice, 1000}, {"B", 200, 100, 700}}, {"W"}, {"W", "B"}, {}},
        {"option returns at most four", kDevice, 1,
         {{"A", 0, 10, 1000}, {"B", 10, 10, 900}, {"C", 20, 10, 800}, {"D", 30, 10, 700}, {"E", 40, 10, 600}},
         {"A", "B", "C", "D"}, {"A", "B", "C", "D", "E"}, {}},
        {"start plus size past 64 bits never fits", kDevice, 1,
         {{"A", 0, 10, 1000}, {"X", INT64_MAX - 5, 100, 2000}}, {"A"}, {"X", "A"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The evaluation is handed raw pointers, so the candidates live here. Declared before the
        // evaluation, they are also destroyed after it.
        std::vector<std::unique_ptr<CSearchedPartitionInfo>> owned;
        CEvaluation evaluation;
        evaluation.Init(c.deviceSectors, c.option);
        for (const Candidate& cand : c.candidates) {
            auto p = std::make_unique<CSearchedPartitionInfo>();
            p->SetStartSector(cand.start);
            p->SetTotalSectors(cand.total);
            p->evidenceScore = cand.evidence;
            p->confirmationCount = cand.confirmations;
            p->typeMatchCount = cand.typeMatches;
            // The answer is 1 for each candidate, even one without evidence or past the end of the
            // device; such candidates are weighed only in GetResult.
            EXPECT_EQ(evaluation.AddCandidate(p.get()), 1);
            // Moving the unique_ptr leaves the object where it is, so the pointer already handed
            // over stays valid.
            owned.push_back(std::move(p));
        }
        std::vector<CSearchedPartitionInfo*> result;
        evaluation.GetResult(result);
        EXPECT_EQ(Names(result, owned, c.candidates), c.result);
        // Must follow GetResult, which reorders the candidate list: B, A as added becomes A, B.
        EXPECT_EQ(Names(evaluation.Candidates(), owned, c.candidates), c.sortedOrder);
        std::vector<std::string> marked;
        // Collected in the order the candidates were added, not in result order.
        for (std::size_t i = 0; i < owned.size(); ++i)
            if (owned[i]->wholeDeviceMark) marked.push_back(c.candidates[i].name);
        EXPECT_EQ(marked, c.marked);
        // A second call answers the same.
        std::vector<CSearchedPartitionInfo*> again;
        // The first call has already sorted the list, set scores and possibly moved a whole-device
        // candidate, so this shows that running over that state changes nothing.
        evaluation.GetResult(again);
        EXPECT_EQ(again, result);
    }
}

TEST(Evaluation, ScoresAreLogarithmsOfTheRawScoreOverTheBest) {
    struct Row {
        std::int64_t raw;
        double expected;
    };
    // About 8.517, so raw 70 scores about 0.499 and raw 2 about 0.081. Raw 1 counts as 1 instead
    // of its logarithm 0 and gets about 0.117; raw 0 stays 0.
    const double best = std::log(5000.0);
    const Row rows[] = {{5000, 1.0}, {70, std::log(70.0) / best}, {2, std::log(2.0) / best}, {1, 1.0 / best}, {0, 0.0}};
    std::vector<std::unique_ptr<CSearchedPartitionInfo>> owned;
    CEvaluation evaluation;
    evaluation.Init(kDevice, 1);
    for (const Row& r : rows) {
        owned.push_back(std::make_unique<CSearchedPartitionInfo>());
        owned.back()->evidenceScore = r.raw;
        owned.back()->SetTotalSectors(10);
        evaluation.AddCandidate(owned.back().get());
    }
    std::vector<CSearchedPartitionInfo*> result;
    evaluation.GetResult(result);
    // Reads the scores from the candidates themselves, because those left out of the result are
    // scored as well.
    for (std::size_t i = 0; i < owned.size(); ++i) EXPECT_DOUBLE_EQ(owned[i]->score, rows[i].expected) << rows[i].raw;

    // A single candidate with raw score 1: the divisor is 1.
    CSearchedPartitionInfo lone;
    // The logarithm of the best raw score is 0 here, which could not serve as a divisor.
    lone.evidenceScore = 1;
    CEvaluation single;
    single.Init(kDevice, 0);
    single.AddCandidate(&lone);
    result.clear();
    single.GetResult(result);
    EXPECT_DOUBLE_EQ(lone.score, 1.0);
}

namespace {

// A candidate that knows where its own data ends and whether its start is
// placed by evidence of its own.
class Placed : public CSearchedPartitionInfo {
public:
    Placed(std::int64_t start, std::int64_t total, std::int64_t evidence, bool ownStart, std::int64_t lastUsed)
        : ownStart_(ownStart), lastUsed_(lastUsed) {
        SetStartSector(start);
        SetTotalSectors(total);
        evidenceScore = evidence;
    }
    bool HasOwnStartEvidence() const override { return ownStart_; }
    std::int64_t LastUsedSector() const override { return lastUsed_; }

private:
    bool ownStart_;
    std::int64_t lastUsed_;
};

}  // namespace

TEST(Evaluation, AClaimRunningOverANeighbourPlacedByItsOwnEvidenceEndsWhereThatOneStarts) {
    struct Row {
        const char* what;
        // Compared with the neighbour's start at 67584: 5000 lies before it and allows the cut,
        // 70000 lies past it and forbids it.
        std::int64_t lastUsedOfLong;  // -1: unknown
        bool neighbourOwnStart;
        // A cut claim ends at the neighbour's start: 67584 - 2048 = 65536 sectors.
        std::int64_t longTotal;       // afterwards
        int chosen;
    };
    // L claims [2048, 133120) and scores best; N lies at [67584, 100352).
    const Row rows[] = {
        {"used data before the neighbour: cut there, both chosen", 5000, true, 65536, 2},
        {"used data past the neighbour's start: kept whole", 70000, true, 131072, 1},
        {"where the data ends is unknown: kept whole", -1, true, 131072, 1},
        {"neighbour without evidence of its own start: kept whole", 5000, false, 131072, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Built anew for each row, since GetResult shortens the candidate itself and a cut would
        // carry over into the next row.
        Placed overlong(2048, 131072, 100, true, r.lastUsedOfLong);
        Placed neighbour(67584, 32768, 60, r.neighbourOwnStart, -1);
        CEvaluation evaluation;
        // The device is larger than the long claim's end at 133120, so both candidates fit, and
        // option 1 leaves room for two results.
        evaluation.Init(200000, 1);
        evaluation.AddCandidate(&overlong);
        evaluation.AddCandidate(&neighbour);
        std::vector<CSearchedPartitionInfo*> result;
        evaluation.GetResult(result);
        EXPECT_EQ(overlong.GetTotalSectors(), r.longTotal);
        // An uncut claim still covers the neighbour, which then loses as an overlapping candidate,
        // leaving one result.
        EXPECT_EQ(static_cast<int>(result.size()), r.chosen);
        // Stops the test here, because front() on an empty vector is undefined.
        ASSERT_FALSE(result.empty());
        EXPECT_EQ(result.front(), &overlong);
    }
}
