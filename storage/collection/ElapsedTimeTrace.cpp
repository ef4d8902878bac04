/*
 * Measures a scope with the steady clock, which changes of the system time do not disturb, and
 * reports from the destructor, so early returns are timed too.
 */
#include "storage/collection/ElapsedTimeTrace.h"

#include "platform/os/DebugOutput.h"
#include "platform/os/Text.h"


ElapsedTimeTrace::ElapsedTimeTrace(std::string_view name)
    : m_start(std::chrono::steady_clock::now()), m_name(platform::CutUtf8(name, 255)) {}

ElapsedTimeTrace::~ElapsedTimeTrace() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    const std::string line = m_name + " dwElapsedTime " + std::to_string(static_cast<unsigned>(ms.count())) + " \n";
    platform::OutputDebugText(platform::CutUtf8(line, 255));
}
