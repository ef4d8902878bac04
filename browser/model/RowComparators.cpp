/*
 * Orders two rows by one column's key, or by name where that key does not apply. Rows with equal
 * keys compare false both ways round, with no second key, so their order is left to the sort.
 */
#include "browser/model/RowComparators.h"

#include <tuple>

#include "browser/model/CFileSelIconManager.h"
#include "browser/model/FileList_Item.h"

namespace FileSelCtrl {

namespace {

// The tuple holds references into the argument, which must outlive the comparison.
auto DateKey(const platform::CivilTime& t) {
    return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

template <class T>
bool Before(const T& a, const T& b, bool ascending) {
    // Going down swaps the operands instead of negating the result; a negated less-than would put
    // equal rows before each other, which sorting algorithms do not allow.
    return ascending ? a < b : b < a;
}

}  // namespace

bool CompareRows(FileList_Item& a, FileList_Item& b, int column, bool ascending) {
    a.lastDrawnIndex = -1;
    b.lastDrawnIndex = -1;
    const bool either = a.typeEntry != nullptr || b.typeEntry != nullptr;
    switch (column) {
        case 0:
            break;
        case 1:
            if (!either) break;
            // Two undated rows give false in both directions, so they tie.
            if (!a.modified || !b.modified) {
                // Dated rows come before undated ones going up, after them going down.
                return ascending ? a.modified.has_value() : b.modified.has_value() && !a.modified;
            }
            return Before(DateKey(*a.modified), DateKey(*b.modified), ascending);
        case 2:
            if (a.typeEntry == nullptr || b.typeEntry == nullptr) break;
            return Before(a.typeEntry->typeName, b.typeEntry->typeName, ascending);
        case 3:
            if (!either) break;
            return Before(a.size, b.size, ascending);
        case 4:
            if (!either) break;
            return Before(b.level, a.level, ascending);  // higher level first going up
        default:
            return false;
    }
    return Before(a.name, b.name, ascending);
}

}  // namespace FileSelCtrl
