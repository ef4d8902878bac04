// Raised on the user-interface thread while the results page clears or
// freezes the browser: views that see it ignore their own change notices.
#pragma once

#include <atomic>

namespace UiCtrl {

inline std::atomic<int>& ResultsBusyFlag() {
    static std::atomic<int> flag{0};
    return flag;
}

// Raises the flag for a scope.
class ResultsBusyScope {
public:
    ResultsBusyScope() { ResultsBusyFlag() = 1; }
    ~ResultsBusyScope() { ResultsBusyFlag() = 0; }
    ResultsBusyScope(const ResultsBusyScope&) = delete;
    ResultsBusyScope& operator=(const ResultsBusyScope&) = delete;
};

}  // namespace UiCtrl
