/*
 * Walks mask and name in one loop without recursion, going back to the latest '*' on a mismatch.
 */
#include "browser/model/WildcardMatch.h"

namespace FileSelCtrl {

bool WildcardMatch(std::string_view mask, std::string_view name) {
    std::size_t m = 0, n = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            // The star first takes nothing: for "a*c" on "abc", c fails against b, resume goes
            // from 1 to 2 and c matches.
            star = m++;
            resume = n;
        } else if (star != std::string_view::npos) {
            // Let the last '*' swallow one more character and try again.
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace FileSelCtrl
