// The three ZIP records a carving walk steps over: local file header, central
// directory header and end of central directory. Each is tested, measured
// (header, name, extra field, comment and stored data) and read for its
// member's name, only within the bytes the view holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "carving/analysers/IRawFileAnalyser.h"

enum class ZipRecordKind { None, Local, Central, End };

// Which of the three records the bytes' signature names (None for others).
ZipRecordKind ZipRecordKindOf(SectorView bytes);
// 1 when the bytes start a ZIP record: a local file header with compression
// method at most 10 and a name of at most 1040 bytes, or a central directory
// header or end record (their signature alone); else 0.
int IsZipRecord(SectorView bytes);
// The member name of a local file header, cut to the bytes the view holds;
// nothing for other records.
std::optional<std::string_view> ZipLocalName(SectorView bytes);
// The member name of a central directory header, likewise.
std::optional<std::string_view> ZipCentralName(SectorView bytes);
// 0 for bytes without one of the three signatures or too short for the
// record's fixed fields; else 1 with the record's whole length, the member's
// name for a local file header (when `name` is given) and `type` passed
// through the sub-type rules.
int ParseZipRecord(SectorView bytes, std::uint64_t& length, bool office, int& type, std::string* name);
