/*
 * Gives the location page its data through an interface: each call of the default source goes to
 * the partition enumeration, the scan driver or a free function. GetLocationSource hands out that
 * source unless SetLocationSource has put another in its place.
 */
#include "wizard/pages/LocationSource.h"

#include "app/enum/EnumCollectPartition.h"
#include "app/enum/SizeTexts.h"
#include "app/scan/RecoveryGraph.h"
#include "app/scan/ScanLabel.h"

namespace UiCtrl {
namespace {

class EnumerationSource : public ILocationSource {
public:
    int IsEnumerationDone() override { return EnumCollectPartition::GetInstance()->IsEnumerationDone(); }
    void StartEnumeration() override { EnumCollectPartition::GetInstance()->StartEnumThread(); }
    int IsListShown() override { return EnumCollectPartition::GetInstance()->IsListShown(); }
    std::uint64_t ListGeneration() override { return EnumCollectPartition::GetInstance()->ListGeneration(); }
    std::vector<WaitingDisk> GetWaitingDisks() override { return EnumCollectPartition::GetInstance()->GetWaitingDisks(); }
    std::vector<PartitionEntry> GetPartitionList() override {
        return EnumCollectPartition::GetInstance()->GetPartitionList();
    }
    std::vector<PartitionEntry> GetLostPartitionList() override {
        return EnumCollectPartition::GetInstance()->GetLostPartitionList();
    }
    int FormatDriveFreeSpace(const std::string& mountPath, std::string* text, float* usedPercent) override {
        // The leading :: is needed: without it the name would find this method, which takes the
        // same arguments, and the call would repeat without end.
        return ::FormatDriveFreeSpace(mountPath, text, usedPercent);
    }
    int FormatPartitionFreeSpace(const PartitionEntry& entry, std::string* text, float* usedPercent) override {
        return EnumCollectPartition::GetInstance()->FormatPartitionFreeSpace(entry, text, usedPercent);
    }
    int IsDeviceReady(const PartitionEntry& entry) override { return IsPartitionDeviceReady(&entry); }
    std::string SystemMountPath() override { return "/"; }
    bool IsScanRunning() override { return RecoveryGraph::GetInstance()->IsScanRunning(); }
};

// Not owned: whoever sets it keeps the object alive for as long as it is in use, and setting null
// brings the default source back.
ILocationSource* g_override = nullptr;

}  // namespace

ILocationSource& GetLocationSource() {
    // Made at the first call and kept, so the reference returned stays valid between calls.
    static EnumerationSource program;
    return g_override != nullptr ? *g_override : program;
}

void SetLocationSource(ILocationSource* source) { g_override = source; }

std::string TileFileSystemName(FileSystemTypeCode type) { return ScanFileSystemName(type); }

}  // namespace UiCtrl
