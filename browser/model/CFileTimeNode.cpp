/*
 * Files records into buckets by local modified date. BuildChildrenAt, called on the root, creates
 * the year nodes, their months and a final catch-all; it must run once before records arrive, as a
 * second call would append a second set. AddRecord turns the record's time into a DateKey and
 * offers it to the root's children in order, and MatchDate passes it down to a leaf. Each level on
 * the accepting path raises its count by one.
 */
#include "browser/model/CFileTimeNode.h"

#include "browser/model/RecordHelpers.h"
#include "browser/model/SharedTexts.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"

namespace FileSelCtrl {
namespace {

constexpr int kLastYear = 30827;  // the last year a FILETIME can hold

CFileTimeNode::DateKey DayKey(int year, int month) {
    platform::CivilTime t;
    t.year = year;
    t.month = month;
    t.day = 1;
    return CFileTimeNode::KeyOf(t);
}

}  // namespace

CFileTimeNode::CFileTimeNode(CBindingNode* parent, std::string caption, int iconIndex, bool leaf, int mode,
                             int insertPosition)
    : CFileVirtualDisplayNode(parent, std::move(caption), iconIndex, kDateTree, leaf, insertPosition), mode_(mode) {}

CFileTimeNode::DateKey CFileTimeNode::KeyOf(const platform::CivilTime& t) {
    // Two decimal digits per field below the year make numeric order equal time order: 2024-03-05
    // 14:07:09 becomes 20240305140709.
    return ((((static_cast<DateKey>(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) * 100 +
           t.second;
}

void CFileTimeNode::BuildChildren() {
    const auto now = platform::FileTimeToLocal(platform::NowFileTime());
    BuildChildrenAt(now.value_or(platform::CivilTime{1601, 1, 1, 1}));
}

void CFileTimeNode::BuildChildrenAt(const platform::CivilTime& now) {
    if (GetParent() != nullptr) return;
    const int thisYear = now.year;
    // With thisYear 2024 this makes 2024 down to 2015. The current year and its newest month have
    // no upper bound, so dates in the future land there and not in the catch-all.
    for (int year = thisYear; year > thisYear - 10; --year) {
        auto* bucket = new CFileTimeNode(this, std::to_string(year), 1, false, year == thisYear ? kDateFrom : kDateRange,
                                         kInsertSorted);
        bucket->SetRange(DayKey(year, 1), year < kLastYear ? DayKey(year + 1, 1) : KeyOf(now));
        AppendChild(bucket);
        const int lastMonth = year == thisYear ? now.month : 12;
        for (int month = 1; month <= lastMonth; ++month) {
            const bool open = year == thisYear && month == lastMonth;
            auto* m = new CFileTimeNode(bucket, MonthCaption(month - 1), 1, true, open ? kDateFrom : kDateRange,
                                        kInsertSorted);
            // Ranges exclude their end, so adjoining months neither overlap nor leave a gap:
            // December 2023 ends at the key of 1 January 2024.
            m->SetRange(DayKey(year, month), month < 12 ? DayKey(year, month + 1) : DayKey(year + 1, 1));
            bucket->AppendChild(m);
        }
    }
    // Must be appended last: kDateEvery takes any record, and AddRecord stops at the first child
    // that accepts.
    AppendChild(new CFileTimeNode(this, DateOtherCaption(), 2, true, kDateEvery, kInsertLast));
}

CBindingNode* CFileTimeNode::AddRecord(CFileNode* record, CBindingNode** out) {
    if (mode_ != kDateRoot || record == nullptr || IsDirectoryRecord(record)) return nullptr;
    // Stays empty without properties or a convertible time; such a record fails both date tests
    // and ends in the catch-all.
    std::optional<DateKey> date;
    if (const IFileProperties* p = record->GetProperties())
        if (auto local = platform::FileTimeToLocal(p->GetTime2())) date = KeyOf(*local);
    for (CFileVirtualNode* child : ChildrenNow()) {
        if (static_cast<CFileTimeNode*>(child)->MatchDate(date, record, out)) {
            AddCount(1);
            break;
        }
    }
    return nullptr;
}

bool CFileTimeNode::MatchDate(std::optional<DateKey> date, CFileNode* record, CBindingNode** out) {
    bool takes = false;
    switch (mode_) {
        case kDateFrom: takes = date && *date >= from_; break;
        case kDateRange: takes = date && *date >= from_ && *date < to_; break;
        case kDateEvery: takes = true; break;
        default: break;
    }
    if (!takes) return false;
    if (IsLeaf()) {
        // AddFile raises this leaf's count itself, so only the levels above call AddCount.
        AddFile(record, out);
        return true;
    }
    for (CFileVirtualNode* month : ChildrenNow()) {
        if (static_cast<CFileTimeNode*>(month)->MatchDate(date, record, out)) {
            AddCount(1);
            return true;
        }
    }
    return false;
}

void CFileTimeNode::RefreshCaptions() {
    if (GetParent() != nullptr) return;
    SetCaption(DateRootCaption());
    for (CFileVirtualNode* child : ChildrenNow()) {
        if (child->IsLeaf()) {
            child->SetCaption(DateOtherCaption());
            continue;
        }
        // Relies on the months having been appended January first. Year captions are plain numbers
        // and are left as they are.
        int month = 0;
        for (const NodeRef& m : child->GetChildNodes())
            static_cast<CFileVirtualNode*>(m.get())->SetCaption(MonthCaption(month++));
    }
}

}  // namespace FileSelCtrl
