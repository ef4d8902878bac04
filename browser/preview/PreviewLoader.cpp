/*
 * Recovers and decodes one picture per job on a detached thread and hands the outcome to callbacks
 * on that same thread. Start copies the current source, holds the found nodes while the source
 * reads the record, then passes on the check of the bytes and after it the picture. The
 * replaceable sources share one mutex. Detached threads cannot be joined, so an atomic count of
 * living jobs is what WaitForJobs polls.
 */
#include "browser/preview/PreviewLoader.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "browser/cache/CFileSelDefRecoveryCB.h"
#include "browser/cache/CTempPathNameSingle.h"
#include "browser/cache/EmbeddedJpeg.h"
#include "browser/cache/ListCompanions.h"
#include "browser/cache/ThumbnailImage.h"
#include "browser/preview/GraphicsExtensions.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/writer/CRecoverFileTask.h"
#include "engine/writer/FileClusterLocator.h"

namespace FileSelCtrl {
namespace {

std::atomic<int> liveJobs{0};

struct Sources {
    std::mutex mutex;
    PreviewLoader::DeviceSource device;
    PreviewLoader::CheckedPictureSource picture;
};

Sources& GetSources() {
    static Sources sources;
    return sources;
}

}  // namespace

// The generation of found nodes is taken here, when the job is made, and not when its thread
// starts; results replaced in between are therefore noticed by the loader.
PreviewJob::PreviewJob(RowRef r) : row(std::move(r)), results(FoundNodeLease::Current()) { liveJobs.fetch_add(1); }
PreviewJob::~PreviewJob() { liveJobs.fetch_sub(1); }

void PreviewLoader::SetDeviceSource(DeviceSource source) {
    std::lock_guard lock(GetSources().mutex);
    GetSources().device = std::move(source);
}

void PreviewLoader::SetPictureSource(PictureSource source) {
    CheckedPictureSource checked;
    // An empty source stays an empty function instead of being wrapped, because Start tests for
    // emptiness to fall back to RecoverPicture. A wrapped source ignores the check result, so no
    // content is delivered for it.
    if (source)
        checked = [source = std::move(source)](CFileNode* record, const std::atomic<bool>& cancelled,
                                                ContentCheckResult*) { return source(record, cancelled); };
    SetCheckedPictureSource(std::move(checked));
}

void PreviewLoader::SetCheckedPictureSource(CheckedPictureSource source) {
    std::lock_guard lock(GetSources().mutex);
    GetSources().picture = std::move(source);
}

int PreviewLoader::LiveJobs() { return liveJobs.load(); }

// A job counts until its last shared pointer goes, so a caller that still keeps one makes this run
// to its deadline. The count is tested before the clock: with no jobs even a wait of 0
// milliseconds gives true.
bool PreviewLoader::WaitForJobs(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (liveJobs.load() > 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PreviewLoader::Start(std::shared_ptr<PreviewJob> job, Deliver deliver, DeliverContent content) {
    CheckedPictureSource source;
    {
        std::lock_guard lock(GetSources().mutex);
        // Copied under the lock and called outside it, so a long recovery does not block the
        // setters, and replacing the source leaves running jobs with the one they began with.
        source = GetSources().picture;
    }
    if (!source) source = &PreviewLoader::RecoverPicture;
    std::thread([job = std::move(job), deliver = std::move(deliver), content = std::move(content),
                 source = std::move(source)]() mutable {
        CFileNode* record = job->row ? job->row->record : nullptr;
        if (record == nullptr || job->cancelled.load()) return;
        QImage picture;
        ContentCheckResult checked;
        {
            // Results cleared meanwhile took the record with them; else they
            // wait for this read before they go.
            const FoundNodeLease::Hold hold = FoundNodeLease::Take(job->results);
            if (!hold) return;
            try {
                picture = source(record, job->cancelled, &checked);
            } catch (...) {
                // An exception leaving a thread's function would end the process. The check result
                // is dropped as well, since the source may have set it before it threw.
                picture = QImage();  // a failed load leaves the icon and the facts
                checked = {};
            }
        }
        // Bytes that do not check seldom decode: their mark goes first, picture or not.
        if (content && checked.verdict != ContentVerdict::kNotChecked && !job->cancelled.load())
            content(job, std::move(checked));
        if (picture.isNull() || picture.width() == 0 || picture.height() == 0 || job->cancelled.load()) return;
        deliver(job, std::move(picture));
    }).detach();
}

QImage PreviewLoader::RecoverPicture(CFileNode* record, const std::atomic<bool>& cancelled,
                                     ContentCheckResult* content) {
    IStorageDevice* device = nullptr;
    {
        std::lock_guard lock(GetSources().mutex);
        // The device source runs with the mutex held, so it must not call one of the setters: the
        // mutex is not recursive.
        if (GetSources().device) device = GetSources().device();
    }
    const IFileProperties* properties = record ? record->GetProperties() : nullptr;
    if (device == nullptr || properties == nullptr || cancelled.load()) return {};
    if (!IsGraphicsExtension(properties->GetName())) return {};
    CTempPathNameSingle& temp = CTempPathNameSingle::GetInstance();
    // A name of its own for every job: a cancelled job still writing never
    // shares a file with the one that replaced it.
    const std::string path = temp.MakeTempFileName();
    if (path.empty()) return {};
    QImage picture;
    // The recovery gets the address of the job's own cancel flag, so a cancel set during the
    // writing can be seen there and not only between the steps here.
    CFileSelDefRecoveryCB callback(false, &cancelled);
    writer::ScanClusterLocator locator = LocatorOfTheScan();
    CRecoverFileTask task;
    task.SetClusterLocator(&locator);
    const bool written = task.Execute(&callback, device, record, path, false) == 1;
    if (written && content != nullptr) *content = task.WrittenContent();
    if (written && !cancelled.load()) {
        // A large photo is shown from the small picture stored inside it.
        ReduceLargeJpeg(path, properties->GetName(), properties->GetFileSize());
        const QImage decoded = ReadUprightPicture(path);
        if (!decoded.isNull()) picture = decoded.convertToFormat(QImage::Format_ARGB32);
    }
    // Reached after a failed or cancelled recovery too, so a partly written copy is removed as
    // well.
    temp.DeleteTempFile(path);
    return picture;
}

}  // namespace FileSelCtrl
