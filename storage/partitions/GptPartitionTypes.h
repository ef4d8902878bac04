// The table of known GPT partition-type GUIDs and the text form of a GUID
// used to look an entry's type up in it.
#pragma once

#include "platform/os/ByteReader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct GptPartitionType {
    std::uint16_t id;        // 1 for the MBR-scheme row, above 1 for the others
    std::string_view name;
    std::string_view guid;   // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper case
};

// All rows in table order.
std::span<const GptPartitionType> GptPartitionTypeTable();

// The 16 stored bytes of a GUID as text: the first three fields read
// little-endian, the last eight bytes in stored order, upper-case hex, 36
// characters. Empty when fewer than 16 bytes are given.
std::string FormatGuidText(platform::Bytes guid);

// The first row whose GUID text equals guidText, or nullopt.
std::optional<GptPartitionType> FindGptPartitionType(std::string_view guidText);
