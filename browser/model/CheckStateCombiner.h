// Folding the check states of a node's content into one: the first state
// seen sets the value; a partly checked one, or one that differs, makes it
// partly checked and ends the fold. States are 1 unchecked, 2 partly, 3 checked.
#pragma once

namespace FileSelCtrl {

inline constexpr int kNodeUnchecked = 1;
inline constexpr int kNodePartly = 2;
inline constexpr int kNodeChecked = 3;

struct CheckStateCombiner {
    int value;
    bool seen = false;

    explicit CheckStateCombiner(int start, bool alreadySeen = false) : value(start), seen(alreadySeen) {}
    bool Done() const { return value == kNodePartly && seen; }
    // False once the fold has ended.
    bool Add(int state) {
        if (state == kNodePartly) {
            value = kNodePartly;
            seen = true;
            return false;
        }
        if (!seen) {
            value = state;
            seen = true;
            return true;
        }
        if (state != value) {
            value = kNodePartly;
            return false;
        }
        return true;
    }
};

}  // namespace FileSelCtrl
