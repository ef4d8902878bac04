#include "wizard/results/UnreadableAreaText.h"

#include <initializer_list>

#include "app/CountText.h"
#include "app/ResourceManager.h"
#include "platform/os/CheckedFormat.h"

namespace UiCtrl {

namespace {

// The texts that are not empty, one space between them.
std::string Joined(std::initializer_list<const std::string*> texts) {
    std::string out;
    for (const std::string* text : texts) {
        if (text->empty()) continue;
        if (!out.empty()) out += ' ';
        out += *text;
    }
    return out;
}

}  // namespace

std::string FormatUnreadFolders(const UnreadFolders& folders) {
    if (folders.count <= 0) return {};
    const long long count = folders.count;
    const std::string root = folders.root ? LoadCountString("UnreadRootFolder", count) : std::string();
    return platform::FormatChecked(LoadCountString("UnreadFolders", count), count, root);
}

std::string FormatUnreadableAreas(const ReadDamage& damage, const UnreadFolders& folders) {
    // A read the disk held and the user gave up is not a read that failed.
    const std::string silent = !damage.stoppedAnswering ? std::string()
                               : damage.heldReadGivenUp ? LoadLangString("DiskHeldGivenUp")
                                                        : LoadLangString("DiskStoppedAnswering");
    // Whatever became of the disk, a device at its path was seen and not read.
    const std::string other = !damage.otherDiskAtPath    ? std::string()
                              : damage.untoldDiskAtPath ? LoadLangString("UntoldDiskAtPath")
                                                        : LoadLangString("OtherDiskAtPath");
    const std::string unread = FormatUnreadFolders(folders);
    std::string met;
    if (damage.unreadableSectors > 0 || damage.skippedSectors > 0) {
        // Sectors stepped over are told only when there are any.
        // With none that failed, the sectors stepped over are all there is
        // (a stop, a disk that stopped answering): none is said unreadable.
        const bool failed = damage.unreadableSectors > 0;
        const std::string skipped = failed && damage.skippedSectors > 0
                                        ? FormatCount("SkippedSectors", damage.skippedSectors)
                                        : std::string();
        met = platform::FormatChecked(LoadLangString("UnreadableAreas"),
                                      failed ? FormatCount("UnreadableSectors", damage.unreadableSectors)
                                             : FormatCount("UnreadSectors", damage.skippedSectors),
                                      FormatCount("UnreadableAreaCount", damage.unreadableAreas), skipped);
    }
    return Joined({&met, &unread, &silent, &other});
}

}  // namespace UiCtrl
