// A private temporary file beside a scan-result file being written, put in
// place of the target only when the whole save succeeded: a failed or
// cancelled save never destroys the file it would have replaced.
#pragma once

#include <filesystem>

class RsfReplaceTarget {
public:
    RsfReplaceTarget() = default;
    RsfReplaceTarget(const RsfReplaceTarget&) = delete;
    RsfReplaceTarget& operator=(const RsfReplaceTarget&) = delete;
    // Removes a temporary file that was never committed.
    ~RsfReplaceTarget();

    // Makes an empty temporary file (mode 0600, created exclusively) in the
    // target's folder; with keepContent the target's bytes are copied into it
    // first. False when the target exists and is not a regular file, or the
    // file cannot be made.
    bool Create(const std::filesystem::path& target, bool keepContent);
    bool Active() const { return !m_temp.empty(); }
    const std::filesystem::path& TempPath() const { return m_temp; }
    // Flushes the temporary file to the disk and renames it over the target.
    // The temporary file is gone afterwards either way.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
};
