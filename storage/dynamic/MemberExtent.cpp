/*
 * Compares, orders and counts member extents for the code that assembles volumes.
 */
#include "storage/dynamic/MemberExtent.h"

#include <algorithm>
#include <tuple>

bool CompareMemberExtents(const MemberExtent& a, const MemberExtent& b) {
    return a.length == b.length && a.firstSector == b.firstSector && a.volumeOffset == b.volumeOffset &&
           a.disk == b.disk && a.diskId == b.diskId;
}

// Order does not matter and the test runs one way: extra records in theirs are ignored, an empty
// mine matches any list, and a null record in mine matches nothing.
bool CompareMemberLists(const std::vector<const MemberExtent*>& mine, const std::vector<const MemberExtent*>& theirs) {
    return std::all_of(mine.begin(), mine.end(), [&](const MemberExtent* m) {
        return std::any_of(theirs.begin(), theirs.end(),
                           [&](const MemberExtent* t) { return m && t && CompareMemberExtents(*m, *t); });
    });
}

// The column decides between extents with equal volumeOffset.
bool CompareMemberExtentOrder(const MemberExtent& a, const MemberExtent& b) {
    return std::tie(a.volumeOffset, a.columnIndex) < std::tie(b.volumeOffset, b.columnIndex);
}

std::size_t CountPresentMembers(const MemberExtentList& members) {
    return static_cast<std::size_t>(
        std::count_if(members.begin(), members.end(), [](const MemberExtent& m) { return m.disk != nullptr; }));
}
