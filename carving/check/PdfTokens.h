// The few PDF tokens the content check reads: numbers, keywords and the
// object header "N G obj", from a reader's view at an offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/os/ByteReader.h"

bool IsPdfSpace(std::uint8_t c);
// The offset past white space from `at`, and past comments too when asked.
std::size_t SkipPdfSpace(const platform::ByteReader& r, std::size_t at, bool comments = false);
// An unsigned number at `at` (at most 19 digits), and the offset past it.
std::optional<std::uint64_t> PdfNumber(const platform::ByteReader& r, std::size_t& at);
// Whether `word` stands at `at`; the offset is moved past it when it does.
bool PdfKeyword(const platform::ByteReader& r, std::size_t& at, std::string_view word);
// The number of a key's value inside a dictionary text (`/Prev 1234`).
std::optional<std::uint64_t> PdfKeyNumber(std::string_view dictionary, std::string_view key);
