// A scope timer for long steps: when it ends it writes "<name> dwElapsedTime
// <ms> " to the developer trace output (never to the log file).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

class ElapsedTimeTrace {
public:
    explicit ElapsedTimeTrace(std::string_view name);
    ~ElapsedTimeTrace();
    ElapsedTimeTrace(const ElapsedTimeTrace&) = delete;
    ElapsedTimeTrace& operator=(const ElapsedTimeTrace&) = delete;

private:
    std::chrono::steady_clock::time_point m_start;
    std::string m_name;  // at most 255 bytes
};
