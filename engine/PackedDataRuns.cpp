/*
 * Converts a run list to its packed bytes and back, and moves that form through the scan-result
 * stream. A nonzero resident offset is the only mark of a resident list, and it decides which list
 * class Unpack builds.
 */
#include "engine/PackedDataRuns.h"

#include <optional>

#include "engine/CRSException.h"
#include "engine/MappingPairs.h"
#include "engine/RSStreamIO.h"

std::unique_ptr<PackedDataRuns> PackedDataRuns::Pack(const IDataRunList* list) {
    if (!list) return nullptr;
    auto bytes = EncodeMappingPairs(list->Runs());
    // The encoder returns no bytes only for a list without runs, since a list with runs ends in a
    // 0 byte.
    if (bytes.empty()) return nullptr;
    auto packed = std::make_unique<PackedDataRuns>();
    if (list->GetKind() == kRunListNtfsResident)
        packed->residentOffset_ = static_cast<std::uint16_t>(list->GetResidentOffset());
    packed->bytes_ = std::move(bytes);
    return packed;
}

std::unique_ptr<IDataRunList> PackedDataRuns::Unpack() const {
    if (bytes_.empty()) return nullptr;
    if (residentOffset_ != 0) {
        // Data inside an NTFS record: the first run locates the record.
        std::optional<DataRun> first;
        // The walk has no early stop, so later runs are decoded too and ignored.
        DecodeMappingPairsTo(bytes_, [&first](const DataRun& run) { if (!first) first = run; });
        if (!first) return nullptr;
        auto list = std::make_unique<CResidentNTFSDataRunList>();
        list->SetRun(first->start, first->length, residentOffset_);
        return list;
    }
    auto list = std::make_unique<CNoneResidentNTFSDataRunList>();
    list->DecodeMappingPairs(bytes_.data(), bytes_.size());
    return list;
}

void PackedDataRuns::Save(IRSData& stream) const {
    WriteStreamInt32(static_cast<std::int32_t>(bytes_.size()), stream);
    if (!bytes_.empty()) stream.Write(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
    WriteStreamLE(stream, residentOffset_);
}

std::unique_ptr<PackedDataRuns> PackedDataRuns::Load(IRSData& stream) {
    auto packed = std::make_unique<PackedDataRuns>();
    // A negative count or one above 64 MiB raises CRSException here, before any of the bytes are
    // read. A count of 0 is accepted and gives an object that unpacks to null.
    const std::uint32_t count = CheckStoredLength(ReadStreamInt32(stream), kMaxStoredBytes);
    packed->bytes_ = ReadStreamBytes(stream, count, kMaxStoredBytes);
    packed->residentOffset_ = ReadStreamLE<std::uint16_t>(stream);
    return packed;
}
