// Progress and cancel of a found-file tree save or load; implemented by the
// scan-result dialog, called on its worker thread.
#pragma once

class IDIRBuildCallback {
public:
    virtual ~IDIRBuildCallback() = default;
    // Sets the total step count when n is not 0; answers 0.
    virtual int SetTotal(int n) = 0;
    // The following answer -1 once the user has cancelled, else 0.
    virtual int AddProgress(int n) = 0;
    virtual int SetProgress(int n) = 0;
    virtual int SetDone() = 0;
    virtual int IsCancelled() = 0;
};
