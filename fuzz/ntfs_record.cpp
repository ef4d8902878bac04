// Fuzz target over the NTFS record parsers: the FILE-record test and fix-up,
// the attribute walk with its accessors, the property builders, attribute
// lists read from a device, the run-list check and decoder, and INDX records.
#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsFileRecordItem.h"
#include "fs/ntfs/NtfsIndexRecord.h"
#include "fs/ntfs/NtfsMetadataFiles.h"
#include "fs/ntfs/NtfsMftRuns.h"
#include "fs/ntfs/NtfsPropertyBuilder.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRunList.h"
#include "fs/ntfs/NtfsVolumeName.h"
#include "storage/CMemoryStorageDevice.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void RunList(ntfs::Bytes pairs) {
    CheckNTFSMappingPairs(pairs);
    SumNTFSMappingPairLengths(pairs);
    CNTFSRunList list;
    DecodeNTFSDataRuns(pairs, list);
    list.SortByVcn();
    for (const auto& e : list.Extents()) {
        list.VcnToLcn(e.vcn);
        list.LcnToVcn(e.lcn);
    }
    list.GetTotalClusters();
    CNTFSRunList checked;
    checked.AppendDecoded(pairs, 7);
}

void Record(std::vector<std::uint8_t> image, IStorageDevice& device) {
    const std::vector<std::uint8_t> given = image;
    IsValidNTFSFileRecord(image);
    {
        CNTFSRecordView view(image, false);
        if (view.IsValid()) {
            for (std::uint32_t type : {0x10u, 0x20u, 0x30u, 0x60u, 0x80u, 0xA0u, 0x100u})
                for (int i = 0; i < 3; ++i)
                    if (auto a = view.FindAttribute(type, i)) {
                        CNTFSFileRecordFileNameAttribute::GetName(a->bytes);
                        GetNTFSStandardInformation(a->bytes);
                        CNTFSFileRecordAttribute::GetResidentValue(a->bytes);
                        EstimateNTFSSectorsPerClusterFromAttribute(a->bytes);
                    }
            GetNTFSMetadataFileNumber(view);
            IsNTFSMetadataFile(view);
            CNTFSRunList runs;
            DecodeNTFSRecordDataRuns(view, runs, true, nullptr);
            std::uint8_t spc = 0;
            EstimateNTFSSectorsPerCluster(view, spc);
            CreateNTFSMftRuns(view, 0);
            CNTFSFileRecordItem item;
            item.InitFromView(view, 0);
        }
    }
    std::string label;
    GetNTFSVolumeName(image, label);
    IsNTFSFolderWithIndexAllocation(image);
    auto refs = ParseNTFSAttributeList(image, 0, 1, &device);
    CNTFSFileRecord record(image, 0, &device, refs.get());
    std::int64_t parent = -1;
    if (auto p = BuildNTFSFileProperties(0, record, 4096, &parent)) {
        FixNTFSNegativeSize(*p, 8);
        p->CreateDataRunList();
    }
    // Every test hands the image back as it was given.
    if (image != given) __builtin_trap();
}

void Index(std::vector<std::uint8_t> image) {
    IsValidNTFSIndexRecord(image);
    ValidateNTFSIndexRecord(image);
    CheckNTFSIndexEntries(image);
    GetNTFSIndexFirstParent(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ntfs::Bytes bytes(data, size);
    RunList(bytes);
    // The record is at least 1024 bytes: shorter input is padded with zeros;
    // the same bytes also form the device that attribute lists are read from.
    std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
    if (image.size() < 1024) image.resize(1024, 0);
    CMemoryStorageDevice device(image, 512);
    Record(image, device);
    Index(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return 0;
}
