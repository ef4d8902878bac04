// Progress, current-file and cancel interface of the recovered-file writer,
// supplied by its callers (the export dialog; the browser for previews and
// thumbnails). Every operation answers -1 once the user has cancelled, else 0.
#pragma once

#include <cstdint>

#include "engine/content/ContentCheck.h"

class CFileNode;

class IFileRecoverCallback {
public:
    virtual ~IFileRecoverCallback() = default;

    // Called by the writer's callers before a recovery, not by the writer.
    virtual int OnBegin(std::int32_t fileCount, std::int64_t totalBytes) = 0;
    // n more files are finished.
    virtual int OnFilesDone(int n) = 0;
    // n more bytes of content were written.
    virtual int OnBytesDone(std::int64_t n) = 0;
    // End of one file; the value is the padding written beyond the file size.
    virtual int OnFileClosed(int padding) = 0;
    // The file now being written; null leaves the shown name as it is.
    virtual int SetCurrentFile(const char* name) = 0;
    virtual int CheckCancel() = 0;
    // Whether the user has cancelled, answered from any thread with nothing
    // else done (no messages handled): it is asked inside disk reads, so that
    // a read of a dying disk gives up at once. The default never says so.
    virtual bool CancelRequested() const { return false; }

    // An encrypted file could not be turned back into plain form here: its raw
    // encrypted backup stream was kept at `rawPath` instead (importable on a
    // system that holds the key). The default only asks for a cancel.
    virtual int OnEncryptedFileKept(const char* rawPath) {
        (void)rawPath;
        return CheckCancel();
    }

    // A checked file the recovery did not write because it ended early (a
    // cancel, a disk that stopped answering): `path` is its place in its
    // found tree, the root's name first ("Root/folder/name"). The file cut
    // short when it ended is named too; nothing is left under its name. The
    // default does nothing.
    virtual void OnFileNotWritten(const char* path) { (void)path; }

    // A file was written but is not whole: `unreadableSectors` sectors did
    // not read and are zeros (those not read because the disk stopped
    // answering are told apart, by OnFileSectorsNotRead just before), `missingBytes` bytes are not on the device (or
    // in no run), and `incomplete` says its own records mark it incomplete or
    // a compressed unit of it was damaged. Called before OnFilesDone. The
    // default only asks for a cancel.
    virtual int OnFileDamaged(const char* path, std::int64_t unreadableSectors, std::int64_t missingBytes,
                              bool incomplete) {
        (void)path;
        (void)unreadableSectors;
        (void)missingBytes;
        (void)incomplete;
        return CheckCancel();
    }

    // Just before OnFileDamaged: `sectors` of the file were not read because
    // the disk stopped answering (never found unreadable), written as zeros.
    virtual void OnFileSectorsNotRead(const char* path, std::int64_t sectors) {
        (void)path;
        (void)sectors;
    }

    // A file was written whose place is guessed and whose bytes no check
    // could settle (its format has none): neither whole nor damaged, but
    // "not checked". Called instead of OnFileDamaged, before OnFilesDone.
    // The default only asks for a cancel.
    virtual int OnFileNotChecked(const char* path) {
        (void)path;
        return CheckCancel();
    }

    // Just before OnFileDamaged of a file whose place is guessed and whose
    // bytes do not check as their format: what the check said (the format,
    // where the bytes stop checking). The default does nothing.
    virtual void OnFileContentBroken(const char* path, const ContentCheckResult& content) {
        (void)path;
        (void)content;
    }

    // The writer ran the check of a file whose place is guessed over its
    // bytes, every one of them read from where the file lies: what it said,
    // for the file's own mark, which its owner sets (SettleByContent, on the
    // thread that owns the marks). Not called when a sector did not read or
    // bytes were missing, nor for a file a check had settled before. The
    // default does nothing.
    virtual void OnFileContentChecked(CFileNode* node, const ContentCheckResult& content) {
        (void)node;
        (void)content;
    }
};
