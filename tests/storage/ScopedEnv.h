// Sets an environment variable (or the bad-sector switch) for one test and
// puts the old state back afterwards.
#pragma once

#include "storage/BadSectorSwitch.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace storage_test {

class ScopedEnv {
public:
    // Sets `name` to `value`, or removes it when `value` is nullopt.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old) ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class ScopedZeroFillSwitch {
public:
    explicit ScopedZeroFillSwitch(bool on) : m_old(storage::GetZeroFillBadSectors()) {
        storage::SetZeroFillBadSectors(on);
    }
    ~ScopedZeroFillSwitch() { storage::SetZeroFillBadSectors(m_old); }

private:
    bool m_old;
};

}  // namespace storage_test
