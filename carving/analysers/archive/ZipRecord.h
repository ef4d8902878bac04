// The three ZIP records (and the ZIP64 end records) as a carving walk steps
// over them: each is tested and measured (header, name, extra field, comment
// and stored data), its member name passed through the sub-type rules, only
// within the bytes the view holds. The records' layout and names are engine/content/ZipLayout.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "carving/analysers/IRawFileAnalyser.h"
#include "engine/content/ZipLayout.h"

class SectorWindow;

// 1 when the bytes start a ZIP record: a local file header with compression
// method at most 10 and a name of at most 1040 bytes, or a central directory
// header or end record (their signature alone); else 0.
int IsZipRecord(SectorView bytes);
// 0 for bytes without one of the three signatures or too short for the
// record's fixed fields; else 1 with the record's whole length, the member's
// name for a local file header (when `name` is given) and `type` passed
// through the sub-type rules.
// A local header whose compressed size is all ones takes it from its ZIP64
// extra field.
int ParseZipRecord(SectorView bytes, std::uint64_t& length, bool office, int& type, std::string* name);
// The length of the ZIP64 end of central directory record (its own size
// field and the bytes before it) or of its locator at the bytes' start;
// nothing for other bytes.
std::optional<std::uint64_t> Zip64EndRecordLength(SectorView bytes);
// The length of the ZIP64 end record (or locator) at byte `at` of the
// window as the bytes after it bear it out: the record ends where its
// locator stands, after the bytes its size field counts or, when the field
// says otherwise, after its 56 fixed bytes; nothing when no locator follows
// either (the field claims an end the archive does not have).
std::optional<std::uint64_t> Zip64EndRecordExtent(SectorWindow& window, std::uint64_t at);
