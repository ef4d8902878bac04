// Loads arbitrary bytes as saved found-file records: a file-system node
// record, packed runs and a resident run list; decodes the bytes as mapping
// pairs and checks that what decodes cleanly encodes back to the same runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/CMemoryRSData.h"
#include "engine/CRSException.h"
#include "engine/IDataRunList.h"
#include "engine/MappingPairs.h"
#include "engine/PackedDataRuns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);

    {
        CMemoryRSData in(bytes);
        FileNodeTreePtr owner(CreateFileSystemNode().release());
        auto* fs = static_cast<CFileSystemNode*>(owner.get());
        try {
            fs->Load(in);
            const char* label = fs->GetVolumeLabel();
            if (label && fs->GetVolumeLabelLength() > static_cast<int>(CFileSystemNode::kMaxLabelBytes)) std::abort();
            fs->RecountStatistics();
        } catch (const CRSException&) {
        }
    }
    {
        CMemoryRSData in(bytes);
        try {
            auto packed = PackedDataRuns::Load(in);
            if (auto list = packed->Unpack()) {
                for (const DataRun* r = list->GetFirstRun(); r; r = list->GetNextRun()) {
                }
            }
        } catch (const CRSException&) {
        }
    }
    {
        CMemoryRSData in(bytes);
        CResidentNTFSDataRunList list;
        try {
            list.Load(in);
        } catch (const CRSException&) {
        }
    }
    {
        std::vector<DataRun> runs;
        const auto end = DecodeMappingPairsTo(bytes, [&runs](const DataRun& r) { runs.push_back(r); });
        // Lengths decode unsigned but encode signed: only non-negative ones round-trip.
        bool comparable = end == MappingPairsEnd::Terminator;
        for (const DataRun& r : runs) comparable = comparable && r.length >= 0;
        if (comparable) {
            std::vector<DataRun> back;
            DecodeMappingPairsTo(EncodeMappingPairs(runs), [&back](const DataRun& r) { back.push_back(r); });
            if (back != runs) std::abort();
        }
    }
    return 0;
}
