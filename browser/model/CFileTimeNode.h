// The modified-date tree: one node per year of the last ten years, the
// months of each, and "Other" for older files and files without a valid
// date. Buckets are computed once, from the local date when they are built.
#pragma once

#include <cstdint>
#include <optional>

#include "browser/model/CFileVirtualNode.h"
#include "platform/os/FileTime.h"

namespace FileSelCtrl {

enum DateMode : int { kDateRoot = 0, kDateFrom = 1, kDateRange = 2, kDateEvery = 3 };

class CFileTimeNode : public CFileVirtualDisplayNode {
public:
    CFileTimeNode(CBindingNode* parent, std::string caption, int iconIndex, bool leaf, int mode, int insertPosition);

    // Buckets from the local date and time now.
    void BuildChildren() override;
    // Buckets as of `now` (local civil time).
    void BuildChildrenAt(const platform::CivilTime& now);
    // The root files the record by its last-write time; out receives the
    // bucket that took it, with a reference. Always null.
    CBindingNode* AddRecord(CFileNode* record, CBindingNode** out) override;
    void RefreshCaptions();

    int Mode() const { return mode_; }

    // A local civil time folded into one comparable number; nullopt for none.
    using DateKey = std::int64_t;
    static DateKey KeyOf(const platform::CivilTime& t);

private:
    void SetRange(DateKey from, DateKey to) { from_ = from; to_ = to; }
    bool MatchDate(std::optional<DateKey> date, CFileNode* record, CBindingNode** out);

    int mode_;
    DateKey from_ = 0;
    DateKey to_ = 0;
};

}  // namespace FileSelCtrl
