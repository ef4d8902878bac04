// Results of the recovered-file writer and its tasks.
#pragma once

enum RecoverResult : int {
    kRecoverDone = 0,
    kRecoverFailed = 1,     // this file (or root) failed or was skipped
    kRecoverCancelled = 2,  // the callback answered -1
    kRecoverDiskSilent = 3,  // the disk stopped answering: this file and the rest cannot be read
};

// A callback answer that means the user cancelled.
inline constexpr int kCallbackCancelled = -1;
