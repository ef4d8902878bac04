// The one exception of the scan-result file: every failure of its reading or
// writing, and the cancelling of a save or load, surfaces as a code.
#pragma once

// Codes carried by CRSException.
enum RsfError : int {
    kRsfCancelledSave = 0,     // also a cancelled load's progress report
    kRsfCancelledLoad = 1,
    kRsfBadHeader = 2,         // version above 4 or name length above 100
    kRsfWrongMode = 3,         // a read operation on a writer or the reverse
    kRsfTruncated = 5,         // data ends inside a section, a block is not whole or is corrupt
    kRsfWriteFailed = 6,
    kRsfNoSuchSection = 7,
    kRsfNoOpenSection = 8,
};

class IRSException {
public:
    virtual ~IRSException() = default;
    virtual int GetCode() const = 0;
};

class CRSException : public IRSException {
public:
    explicit CRSException(int code) : m_code(code) {}
    int GetCode() const override { return m_code; }

private:
    int m_code;
};
