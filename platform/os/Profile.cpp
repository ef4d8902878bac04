/*
 * Reads and writes single INI settings, loading the whole file on each call and caching nothing.
 * Text goes from ReadTextFile through IniDocument::Parse to Get, or for a write through Set and
 * Serialize to WriteTextFile. One mutex covers each such cycle, so two threads writing different
 * keys do not lose each other's change. It is not recursive: code holding it must not call another
 * function here that takes it.
 */
#include "platform/os/Profile.h"

#include "platform/os/IniDocument.h"
#include "platform/os/TextFile.h"

#include <cstdint>
#include <mutex>

namespace platform {

namespace {

// Reads and read-modify-write cycles of the process do not interleave.
std::mutex& ProfileMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::string ProfileGetString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                             std::string_view def) {
    std::lock_guard lock(ProfileMutex());
    auto content = ReadTextFile(file);
    if (!content) return std::string(def);
    auto value = IniDocument::Parse(content->text).Get(section, key);
    return value ? *value : std::string(def);
}

int ProfileParseInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Accumulate modulo 2^32, as the 32-bit reader does for values out of range.
    std::uint32_t v = 0;
    // Unsigned, since signed overflow would be undefined: "4294967297" wraps to 1.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10u + static_cast<std::uint32_t>(text[i] - '0');
    // For "-5", 0 - 5 wraps to 4294967291, which the cast turns into -5.
    if (negative) v = 0u - v;
    return static_cast<int>(v);
}

int ProfileGetInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int def) {
    std::string value;
    {
        std::lock_guard lock(ProfileMutex());
        auto content = ReadTextFile(file);
        if (!content) return def;
        auto v = IniDocument::Parse(content->text).Get(section, key);
        // An empty value gives def here, while ProfileGetString returns it as empty; text without
        // digits, such as "abc", still parses to 0.
        if (!v || v->empty()) return def;
        value = std::move(*v);
    }
    return ProfileParseInt(value);
}

bool ProfileWriteString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                        std::string_view value) {
    std::lock_guard lock(ProfileMutex());
    auto content = ReadTextFile(file);
    std::error_code ec;
    // A file that is there but cannot be read is not replaced by one holding a single key.
    if (!content && std::filesystem::exists(file, ec)) return false;
    // A missing file starts as empty text with the default encoding; an existing one hands its
    // encoding on to the write below.
    TextFileContent current = content ? std::move(*content) : TextFileContent{};
    IniDocument doc = IniDocument::Parse(current.text);
    doc.Set(section, key, value);
    return WriteTextFile(file, doc.Serialize(), current.encoding);
}

bool ProfileWriteInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int value) {
    return ProfileWriteString(file, section, key, std::to_string(value));
}

}  // namespace platform
