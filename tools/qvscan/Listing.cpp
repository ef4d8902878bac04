#include "tools/qvscan/Listing.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/controller/UnreadableAreasNote.h"
#include "engine/scan/StopToken.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/DiskNames.h"
#include "engine/writer/FileClusterLocator.h"
#include "engine/writer/IFileRecoverCallback.h"
#include "engine/writer/NamesWrittenOnce.h"
#include "engine/writer/RecoverResult.h"
#include "engine/writer/SharedClaims.h"
#include "engine/writer/SourceBound.h"
#include "engine/writer/TargetFiles.h"
#include "engine/writer/TargetRoom.h"
#include "platform/os/FileTime.h"
#include "storage/DamageMap.h"
#include "tools/qvscan/InterruptStop.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

namespace qvscan {

namespace {

std::string TimeText(std::uint64_t ft) {
    if (ft == 0) return "-";
    const auto civil = platform::FileTimeToCivil(ft);
    if (!civil) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", civil->year, civil->month, civil->day,
                  civil->hour, civil->minute, civil->second);
    return text;
}

// "live" or "deleted", with ",damaged" or ",not checked" as ListedVerdictOf
// says.
const char* StateText(const IFileProperties& p) {
    const bool deleted = (p.GetState() & kStateDeleted) != 0;
    switch (ListedVerdictOf(p)) {
        case ListedVerdict::kDamaged: return deleted ? "deleted,damaged" : "live,damaged";
        case ListedVerdict::kNotChecked: return deleted ? "deleted,not checked" : "live,not checked";
        case ListedVerdict::kWhole: break;
    }
    return deleted ? "deleted" : "live";
}

// The recovery's answers to the writer: Ctrl-C (the stop flag) cancels, and
// reaches the reads of a dying disk at once.
class StopAnswers : public IFileRecoverCallback {
public:
    explicit StopAnswers(const StopToken& stop) : stop_(stop) {}
    int OnBegin(std::int32_t, std::int64_t) override { return Answer(); }
    int OnFilesDone(int) override { return Answer(); }
    int OnBytesDone(std::int64_t) override { return Answer(); }
    int OnFileClosed(int) override { return Answer(); }
    int SetCurrentFile(const char*) override { return Answer(); }
    int CheckCancel() override { return Answer(); }
    bool CancelRequested() const override { return stop_.IsStopped(); }

private:
    int Answer() const { return stop_.IsStopped() ? kCallbackCancelled : 0; }
    const StopToken& stop_;
};

// The listing says what the recovery found: the verdict of the bytes
// written where the file's place is guessed, and damaged where the file was
// written but is not whole.
void CarryVerdict(IFileProperties& p, const CRecoveredFileWriter::FileDamage& damage) {
    SettleByContent(p, damage.content);
    ClusterDoubt doubt = p.GetClusterDoubt();
    if (damage.Whole() || damage.OnlyNotChecked()) {
        // Damaged for what the recovery found no longer missing (sectors
        // that did not read when the scan met them and read now), not by
        // its records nor its bytes: nothing is missing.
        if ((p.GetState() & kStateDamaged) && doubt.setDamaged && !doubt.ContentBroken()) {
            doubt.setDamaged = false;
            p.SetClusterDoubt(doubt);
            p.SetState(static_cast<std::uint16_t>(p.GetState() & ~kStateDamaged));
        }
        return;
    }
    if (ListedDamaged(p)) return;
    doubt.setDamaged = true;
    p.SetClusterDoubt(doubt);
    p.SetState(static_cast<std::uint16_t>(p.GetState() | kStateDamaged));
}

// The listing's files in order, each with the bytes of it written at most:
// all of them together take no more than the disk holds (see
// BytesWithinSource).
std::vector<writer::FileToWrite> FilesToWrite(const Listing& listing, IStorageDevice* device) {
    std::vector<writer::FileToWrite> files;
    for (const auto& [node, path] : listing)
        if (!node->GetProperties()->IsFolder()) files.push_back({node, device});
    writer::BoundBySource(files, device, writer::DefaultFileClusterLocator());
    return files;
}

}  // namespace

bool ListedDamaged(const IFileProperties& p) {
    return (p.GetState() & kStateDamaged) || p.GetClusterDoubt().ContentBroken();
}

ListedVerdict ListedVerdictOf(const IFileProperties& p) {
    if (ListedDamaged(p)) return ListedVerdict::kDamaged;
    const ClusterDoubt& doubt = p.GetClusterDoubt();
    if (doubt.guessed && !(doubt.contentRan && doubt.content.verdict == ContentVerdict::kWhole))
        return ListedVerdict::kNotChecked;
    return ListedVerdict::kWhole;
}

std::string ListedDamageText(const IFileProperties& p) {
    const ClusterDoubt doubt = p.GetClusterDoubt();
    if (doubt.ContentBroken()) return ContentBrokenText(doubt.content);
    std::string text;
    const auto add = [&text](const std::string& words) { text += (text.empty() ? "" : "\t") + words; };
    if ((p.GetState() & kStateDamaged) && !doubt.setDamaged) add("records show it incomplete");
    if (doubt.held > 0) add(std::to_string(doubt.held) + " clusters now hold other files' data");
    if (doubt.shared > 0)
        add("shares " + std::to_string(doubt.shared) + " clusters with another " +
            ((p.GetState() & kStateDeleted) ? "deleted" : "live") + " file");
    if (doubt.unchecked) add("not checked against the allocation map");
    if (doubt.firstHeld) add("its first cluster now holds another file's data");
    if (text.empty()) add("sectors of it did not read");
    return text;
}

void Lines::Add(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    if (m_buffer) *m_buffer += line;
    else std::fputs(line.c_str(), stdout);
}

std::string ListedName(const CFileNode* node) {
    const IFileProperties* p = node->GetProperties();
    std::string name = p && p->GetName() ? p->GetName() : "";
    // A tab or a line end inside a name would split the listing's line.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return writer::SafeComponent(name, '_', std::string::npos);
}

std::int64_t PrintListing(const Listing& listing) {
    std::printf("# path\tsize\tstate\tcreated\tmodified\taccessed\n");
    std::int64_t files = 0;
    for (const auto& [node, path] : listing) {
        const IFileProperties* p = node->GetProperties();
        const bool folder = p->IsFolder();
        files += !folder;
        std::printf("%s%s\t%" PRId64 "\t%s\t%s\t%s\t%s\n", path.c_str(), folder ? "/" : "", p->GetFileSize(),
                    StateText(*p), TimeText(p->GetTime1()).c_str(),
                    TimeText(p->GetTime2()).c_str(), TimeText(p->GetTime3()).c_str());
    }
    return files;
}

namespace {

// TargetHoldsListing over the listing's files so bounded.
bool TargetHolds(const char* command, const Listing& listing, const std::vector<writer::FileToWrite>& files,
                 const std::string& dir, const platform::FolderSpaceQuery& query, std::string* report) {
    Lines out(report);
    std::vector<const std::string*> paths;
    for (const auto& [node, path] : listing)
        if (!node->GetProperties()->IsFolder()) paths.push_back(&path);
    writer::IFileClusterLocator& locator = writer::DefaultFileClusterLocator();
    const std::optional<writer::TargetRoom> room = writer::MeasureTargetRoom(dir, files, locator, query);
    if (!room) {
        std::fprintf(stderr, "qvscan %s: the free space of %s cannot be asked; nothing was written\n", command,
                     dir.c_str());
        return false;
    }
    if (room->Fits()) return true;
    // Files in doubt that share clusters, each with one file it shares them
    // with: leaving one of two out may be the choice that makes room.
    const std::vector<std::ptrdiff_t> partners = writer::SharingPartners(files, locator);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::int64_t shared = files[i].node->GetProperties()->GetClusterDoubt().shared;
        if (shared <= 0) continue;
        out.Add("# shares\t%s\t%" PRId64 " clusters%s%s\n", paths[i]->c_str(), shared,
                    partners[i] >= 0 ? "\twith " : "",
                    partners[i] >= 0 ? paths[static_cast<std::size_t>(partners[i])]->c_str() : "");
    }
    if (!room->BytesFit())
        std::fprintf(stderr,
                     "qvscan %s: %s cannot hold the recovery: its %" PRId64 " files need %" PRId64
                     " bytes and %" PRIu64 " bytes are free; nothing was written\n",
                     command, dir.c_str(), room->need.files, room->need.bytes, room->space.freeBytes);
    else
        std::fprintf(stderr,
                     "qvscan %s: %s cannot hold the recovery: its %" PRId64 " files and their folders need %" PRId64
                     " entries of its file system and it has room for %" PRIu64 " more (free inodes); nothing was "
                     "written\n",
                     command, dir.c_str(), room->need.files, room->entries, room->space.freeFiles.value_or(0));
    return false;
}

}  // namespace

bool TargetHoldsListing(const char* command, const Listing& listing, IStorageDevice* device, const std::string& dir,
                        const platform::FolderSpaceQuery& query, std::string* report) {
    return TargetHolds(command, listing, FilesToWrite(listing, device), dir, query, report);
}

int RecoverListing(const char* command, const Listing& listing, IStorageDevice* device, const std::string& dir,
                   const platform::FolderSpaceQuery& query, std::string* report) {
    namespace fs = std::filesystem;
    // What of each file is written: the disk's bytes bound them all.
    const std::vector<writer::FileToWrite> files = FilesToWrite(listing, device);
    if (!TargetHolds(command, listing, files, dir, query, report)) return 1;
    const writer::ByteLimits cut = writer::CutFiles(files);
    Lines out(report);
    StopToken stop;
    const InterruptStop interrupt(stop);
    StopAnswers answers(stop);
    CRecoveredFileWriter fileWriter(&answers, device);
    writer::NamesWrittenOnce names;
    fileWriter.SetNamesWrittenOnce(&names);
    int failed = 0, written = 0, damaged = 0, notChecked = 0;
    std::int64_t zeroSectors = 0, missingBytes = 0, notReadSectors = 0;
    // Once the recovery ends early (a stop, a disk that stopped answering),
    // the files left are named, not written.
    int ended = kRecoverDone;
    std::vector<std::string> notWritten;
    // Every file written counts, whatever its mark; its line is printed as
    // it is reported.
    std::deque<std::pair<CFileNode*, std::string>> writtenOrder;
    fileWriter.SetReportsAhead(true);
    fileWriter.SetOnReported([&](const CRecoveredFileWriter::FileDamage& damage) {
        const auto [node, path] = writtenOrder.front();
        writtenOrder.pop_front();
        ++written;
        CarryVerdict(*node->GetProperties(), damage);
        if (damage.Whole()) return;
        if (damage.OnlyNotChecked()) {
            // Neither whole nor damaged: counted apart.
            ++notChecked;
            out.Add("# not checked\t%s\t%s\n", path.c_str(),
                    ContentNotCheckedText(damage.content, damage.recordsOnly).c_str());
            return;
        }
        // Written, but not whole: it does not count as recovered cleanly.
        ++damaged;
        zeroSectors += damage.unreadableSectors;
        missingBytes += damage.missingBytes;
        notReadSectors += damage.notReadSectors;
        out.Add("# damaged\t%s\t%" PRId64 " unreadable sectors written as zeros\t%" PRId64
                    " bytes missing%s",
                    path.c_str(), damage.unreadableSectors, damage.missingBytes,
                    damage.recordsDamaged || damage.damagedUnits > 0 ? "\trecords show it incomplete" : "");
        if (damage.notReadSectors > 0)
            out.Add("\t%" PRId64 " sectors not read: the disk stopped answering", damage.notReadSectors);
        if (damage.heldClusters > 0)
            out.Add("\t%" PRId64 " clusters now hold other files' data", damage.heldClusters);
        if (damage.sharedClusters > 0)
            out.Add("\tshares %" PRId64 " clusters with another %s file", damage.sharedClusters,
                        (node->GetProperties()->GetState() & kStateDeleted) ? "deleted" : "live");
        if (damage.uncheckedClusters) out.Add("\tnot checked against the allocation map");
        if (damage.firstHeld) out.Add("\tits first cluster now holds another file's data");
        if (damage.contentBroken) out.Add("\t%s", ContentBrokenText(damage.content).c_str());
        else if (damage.notChecked)
            out.Add("\tnot checked: %s", ContentNotCheckedText(damage.content, damage.recordsOnly).c_str());
        out.Add("\n");
    });
    for (const auto& [node, path] : listing) {
        if (node->GetProperties()->IsFolder()) continue;
        const auto limit = cut.find(node);
        const std::int64_t within = limit != cut.end() ? limit->second : -1;
        if (ended == kRecoverDone && stop.IsStopped()) ended = kRecoverCancelled;
        if (ended == kRecoverDone && device->GetDamageMap()->StoppedAnswering()) ended = kRecoverDiskSilent;
        if (ended != kRecoverDone) {
            notWritten.push_back(path);
            continue;
        }
        fs::path folder = dir;
        std::size_t start = 0;
        for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
            folder /= writer::SafeComponent(path.substr(start, slash - start));
        if (within == 0 && node->GetProperties()->GetFileSize() > 0) {
            // A damaged file past the disk's bytes: the files before it took them.
            const char* why = "the files found whole and the damaged ones before it take all of the disk's bytes, "
                              "and the disk holds no more";
            std::fprintf(stderr, "qvscan %s: not written: %s: %s\n", command, (folder / path.substr(start)).c_str(), why);
            ++failed;
            ++damaged;
            out.Add("# damaged\t%s\tnot written: %s\n", path.c_str(), why);
            continue;
        }
        std::error_code ec;
        fs::create_directories(folder, ec);
        // Names found twice in one folder are all written: the later ones
        // under numbered names beside the first. Nothing is replaced.
        std::string target;
        writer::OutputFile file;
        int error = 0;
        if (ec || !writer::CreateTargetFile(folder.string(), folder.string(),
                                            writer::SafeComponent(path.substr(start)), target, file, &error)) {
            std::fprintf(stderr, "qvscan %s: not written: %s: %s\n", command, (folder / path.substr(start)).c_str(),
                         ec ? ec.message().c_str() : std::strerror(error));
            ++failed;
            continue;
        }
        // Written files are reported as their checks answer, in this order.
        writtenOrder.emplace_back(node, path);
        fileWriter.SetByteLimit(within);
        int result = fileWriter.RecoverFileInto(node, file, target);
        if (result != kRecoverDone) writtenOrder.pop_back();
        // Ctrl-C during a wait on a silent disk stops the recovery as it
        // stops the scan: the disk was not heard to stop answering.
        if (result == kRecoverDiskSilent && stop.IsStopped()) result = kRecoverCancelled;
        if (result == kRecoverCancelled || result == kRecoverDiskSilent) {
            // Cut short, or nothing of it read: it is not left under its name.
            ended = result;
            notWritten.push_back(path);
            continue;
        }
        if (result != kRecoverDone) {
            // The system's reason when a call on the written file failed;
            // else the file's records gave nothing the writer can copy: a
            // deleted file whose first cluster another file holds has nothing
            // of it left where its records place it.
            const bool firstHeld = node->GetProperties()->GetClusterDoubt().firstHeld;
            const char* why = file.LastError() != 0 ? std::strerror(file.LastError())
                              : firstHeld ? "its first cluster now holds another file's data and nothing else of it "
                                            "can be located; the deep scan may still find it by its content"
                                          : "its records do not say where its data lies or how it is stored; "
                                            "the deep scan may still find it by its content";
            std::fprintf(stderr, "qvscan %s: recovery failed: %s: %s\n", command, target.c_str(), why);
            ++failed;
            // A file the listing calls damaged stays damaged when nothing of
            // it could be written: the totals count it with the others.
            if (ListedDamaged(*node->GetProperties())) {
                ++damaged;
                out.Add("# damaged\t%s\tnot written: %s\n", path.c_str(), why);
            }
        }
    }
    fileWriter.Finish();
    for (const std::string& path : notWritten) out.Add("# not written\t%s\n", path.c_str());
    // Copies are said to be copies only where a link was refused.
    if (names.Linked() > 0 || names.Copied() > 0)
        out.Add("# names of one file: %" PRId64 " written as hard links, %" PRId64 " as copies%s\n",
                names.Linked(), names.Copied(),
                names.Copied() == 0   ? ""
                : names.Linked() == 0 ? " (the target takes no hard links)"
                                      : " (the target refused a link)");
    out.Add("# recovered %d files, %d failed\n", written, failed);
    // Sectors never read (the disk had stopped answering) are counted apart
    // from those that failed: both are zeros in the files, for other reasons.
    out.Add("# damaged %d files, %" PRId64 " unreadable sectors written as zeros, ", damaged, zeroSectors);
    if (notReadSectors > 0)
        out.Add("%" PRId64 " sectors not read (the disk stopped answering) written as zeros, ", notReadSectors);
    out.Add("%" PRId64 " bytes missing\n", missingBytes);
    out.Add("# not checked %d files: no check of their bytes told whether they are whole\n", notChecked);
    if (ended != kRecoverDone) {
        const std::string atPath = DiskAtPathText(device->GetDamageMap()->GetReadDamage());
        const std::string why = ended == kRecoverCancelled ? "the recovery was stopped"
                                : !atPath.empty()          ? "the disk stopped answering, and " + atPath
                                                           : "the disk stopped answering";
        out.Add("# not written %zu files: %s\n", notWritten.size(), why.c_str());
        std::fprintf(stderr, "qvscan %s: %s; %zu files not written\n", command, why.c_str(), notWritten.size());
    }
    if (ended == kRecoverCancelled) return kExitStopped;
    // A file not checked is neither a failure nor damaged: its line and the
    // total say it.
    return failed == 0 && damaged == 0 && ended == kRecoverDone ? 0 : 1;
}

}  // namespace qvscan
