// Sets the bad-sector zero-fill switch for one test and puts the old state
// back afterwards.
#pragma once

#include "storage/BadSectorSwitch.h"

namespace storage_test {

class ScopedZeroFillSwitch {
public:
    explicit ScopedZeroFillSwitch(bool on) : m_old(storage::GetZeroFillBadSectors()) {
        storage::SetZeroFillBadSectors(on);
    }
    ~ScopedZeroFillSwitch() { storage::SetZeroFillBadSectors(m_old); }
    ScopedZeroFillSwitch(const ScopedZeroFillSwitch&) = delete;
    ScopedZeroFillSwitch& operator=(const ScopedZeroFillSwitch&) = delete;

private:
    bool m_old;
};

}  // namespace storage_test
