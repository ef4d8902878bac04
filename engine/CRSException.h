// The exception through which the scan-result stream reports every failure
// (file errors, short data, bad records, a cancelled save or load).
#pragma once

#include <exception>

// Error codes carried by CRSException.
enum RSErrorCode : int {
    kRSSaveCancelled = 0,     // tree save cancelled (also raised for a refused progress step)
    kRSLoadCancelled = 1,     // tree load cancelled
    kRSBadHeader = 2,         // header version above 4 or name length above 100
    kRSWrongMode = 3,         // read operation on a writer or write operation on a reader
    kRSBadData = 5,           // data ends early, a block is not whole, or a stored record is malformed
    kRSWriteFailed = 6,       // a write to the file failed
    kRSSectionMissing = 7,    // the requested section does not exist
    kRSNoSection = 8,         // a section operation with no open section
};

class IRSException : public std::exception {
public:
    virtual int GetCode() const = 0;
};

class CRSException : public IRSException {
public:
    explicit CRSException(int code) : code_(code) {}
    int GetCode() const override { return code_; }
    const char* what() const noexcept override { return "scan-result stream error"; }

private:
    int code_;
};
