// Names for the temporary copies of found files that thumbnails and previews
// open. They live in a private folder (mode 0700, made with mkdtemp) that is
// removed with everything in it when the process ends; names are reserved
// with O_EXCL | O_NOFOLLOW, so nothing another user plants is ever opened.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace FileSelCtrl {

class CTempPathNameSingle {
public:
    static CTempPathNameSingle& GetInstance();

    // Makes its private folder below `base` (the system temporary folder for
    // the process-wide instance).
    explicit CTempPathNameSingle(std::filesystem::path base);
    // Deletes the last name made and its namesakes, then the private folder
    // with whatever is left in it.
    virtual ~CTempPathNameSingle();
    CTempPathNameSingle(const CTempPathNameSingle&) = delete;
    CTempPathNameSingle& operator=(const CTempPathNameSingle&) = delete;

    // A fresh full path "<folder>/~@!<hex>.tmp" that no file occupies; empty
    // when no name could be made. Remembered as the last name.
    std::string MakeTempFileName();
    // Removes the file and its ".doc" and ".xls" namesakes (every ".tmp" in
    // the path replaced). Only paths inside the private folder are touched;
    // an empty path does nothing.
    void DeleteTempFile(std::string path);
    // Creates the named file for writing: O_CREAT | O_EXCL | O_NOFOLLOW, 0600.
    // The descriptor, or -1 (errno set).
    static int CreateTempFile(const std::string& path);

    const std::filesystem::path& Folder() const { return folder_; }
    std::string LastName() const;

private:
    bool Inside(const std::string& path) const;

    mutable std::mutex mutex_;
    std::filesystem::path folder_;  // empty when it could not be made
    std::string lastName_;
    unsigned counter_ = 0;
};

using CTempPathNameSignle = CTempPathNameSingle;  // the design's spelling

}  // namespace FileSelCtrl
