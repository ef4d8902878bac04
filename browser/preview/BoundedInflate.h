// Deflate data of a found file inflated into memory, never past a limit: the
// streams of a PDF (with the zlib header) and the members of a ZIP archive
// (raw deflate). The input is untrusted: a stream that breaks off or turns
// bad keeps what came out before that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace FileSelCtrl {

enum class DeflateWrapping { kZlib, kRaw };

// The bytes the data inflates to, at most `limit` of them; empty when not
// even its start inflates.
std::string InflateBounded(std::span<const std::uint8_t> data, DeflateWrapping wrapping, std::size_t limit);

}  // namespace FileSelCtrl
