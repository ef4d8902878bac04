// Writes small compound files byte by byte for the Office tests: a header,
// one allocation-table sector and as many directory sectors as the streams
// need, the streams empty and chained below the root as right siblings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace officetest {

std::vector<std::uint8_t> MakeCompoundFile(const std::vector<std::u16string>& streamNames);

// Byte offsets inside what MakeCompoundFile makes, for damaging it.
inline constexpr std::size_t kFatSectorOffset = 512;
inline constexpr std::size_t kDirectoryOffset = 1024;

}  // namespace officetest
