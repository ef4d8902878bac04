// The preview pane's loader: one short thread per shown row that recovers a
// picture file into a private temporary file and decodes it (QImage only, no
// widgets), checking the job's cancel flag between its steps and inside the
// recovery. The result goes back through a callback the pane supplies. The
// recovery reads the whole file anyway: where its place is guessed, the
// writer's check of those bytes goes back too, for the pane to set as the
// file's mark on the user-interface thread.
#pragma once

#include <QImage>
#include <atomic>
#include <functional>
#include <memory>

#include "browser/cache/CFileListData.h"
#include "engine/FoundNodeLease.h"
#include "engine/content/ContentCheck.h"

class CFileNode;
class IStorageDevice;

namespace FileSelCtrl {

// One loading of one row (counted while it lives).
struct PreviewJob {
    explicit PreviewJob(RowRef r);
    ~PreviewJob();
    PreviewJob(const PreviewJob&) = delete;
    PreviewJob& operator=(const PreviewJob&) = delete;

    std::atomic<bool> cancelled{false};
    const RowRef row;
    // The found nodes the row's record belongs to: the loader reads the
    // record only while it holds them.
    const FoundNodeLease::Generation results;
};

class PreviewLoader {
public:
    // Recovers and decodes the record's picture; a null image for none.
    using PictureSource = std::function<QImage(CFileNode* record, const std::atomic<bool>& cancelled)>;
    // As PictureSource, and sets `content` to what a check of the file's
    // bytes said while they were read (left kNotChecked without one).
    using CheckedPictureSource =
        std::function<QImage(CFileNode* record, const std::atomic<bool>& cancelled, ContentCheckResult* content)>;
    using DeviceSource = std::function<IStorageDevice*()>;
    using Deliver = std::function<void(const std::shared_ptr<PreviewJob>& job, QImage picture)>;
    // The check of the bytes of a job's file (never kNotChecked), before its
    // picture, and whether a picture came or not.
    using DeliverContent = std::function<void(const std::shared_ptr<PreviewJob>& job, ContentCheckResult content)>;

    // Files of this size or larger never start a loader.
    static constexpr std::int64_t kSizeLimit = 52428800;

    // The device the scan reads (the browser's host gives it); none by default.
    static void SetDeviceSource(DeviceSource source);
    // Replaces how a picture is got (tests); an empty function restores the
    // recovery through the writer.
    static void SetPictureSource(PictureSource source);
    static void SetCheckedPictureSource(CheckedPictureSource source);

    // Starts the job's thread; deliver runs on it once the picture is decoded
    // (not when the job was cancelled or no picture came); content runs on it
    // first when the bytes were checked (not when the job was cancelled).
    static void Start(std::shared_ptr<PreviewJob> job, Deliver deliver, DeliverContent content = {});
    // Jobs alive now (a pane going away does not wait for them).
    static int LiveJobs();
    // Waits until no job is alive, at most the time given; true when none is.
    // Loaders only post to the user-interface thread, so it may wait here
    // (at the browser's end, before the process-wide objects go).
    static bool WaitForJobs(int milliseconds);

    // The default source: a picture extension, the scanned device, the writer
    // into a fresh temporary file (it checks the bytes of a file whose place
    // is guessed as it writes them: `content`, when given, gets what that
    // said), decoded without automatic transformation.
    static QImage RecoverPicture(CFileNode* record, const std::atomic<bool>& cancelled,
                                 ContentCheckResult* content = nullptr);
};

}  // namespace FileSelCtrl
