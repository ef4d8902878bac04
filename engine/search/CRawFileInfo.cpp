/*
 * Fills in the details of a carved file, cleaning and shortening texts and raising negative sizes
 * to 0. The rarer details share one Extras block, made when the first of them needs storing.
 */
#include "engine/search/CRawFileInfo.h"

#include <algorithm>
#include <string_view>

// Trailing spaces go before the replacement, so "a:b  " gives "a_b", but "a \n" gives "a _" with
// its space kept.
std::string MakeValidFileName(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    constexpr std::string_view kBad = "\\/:?\"<>|*\r\n";
    std::replace_if(text.begin(), text.end(), [&](char c) { return kBad.find(c) != std::string_view::npos; }, '_');
    return text;
}

std::string CutTextAtCharacter(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // With limit 4, "abc" plus a two-byte character has a continuation byte at index 4, so the cut
    // moves to 3 and leaves "abc".
    std::size_t cut = limit;
    // Step back over continuation bytes (10xxxxxx) so the cut falls before a
    // character's first byte.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

void CRawFileInfo::SetSize(std::int64_t bytes) { size = std::max<std::int64_t>(bytes, 0); }

CRawFileInfo::Extras& CRawFileInfo::MakeExtras() {
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
}

void CRawFileInfo::SetExtraText(std::string text) {
    text = CutTextAtCharacter(MakeValidFileName(std::move(text)), kMaxCarvedTextBytes);
    // An empty text allocates nothing, yet still overwrites an earlier one once the block exists.
    if (!text.empty() || extras_) MakeExtras().texts[0] = std::move(text);
}

void CRawFileInfo::SetExtraText2(std::string text) {
    // Only shortened: characters such as '/' and line breaks stay, unlike in SetExtraText.
    text = CutTextAtCharacter(std::move(text), kMaxCarvedTextBytes);
    if (!text.empty() || extras_) MakeExtras().texts[1] = std::move(text);
}

void CRawFileInfo::SetCodeText(int value, std::string text) {
    // Made even for value 0 and an empty text.
    Extras& extras = MakeExtras();
    extras.code = value;
    extras.texts[2] = CutTextAtCharacter(MakeValidFileName(std::move(text)), kMaxCarvedTextBytes);
}

void CRawFileInfo::SetPreviewRange(std::int64_t offset, std::int64_t length) {
    // A zero range needs no block of its own but resets one already stored.
    if (offset == 0 && length == 0 && !extras_) return;
    Extras& extras = MakeExtras();
    extras.previewOffset = offset;
    extras.previewLength = length;
}

void CRawFileInfo::SetStatedSize(std::int64_t bytes) {
    if (bytes <= 0 && !extras_) return;
    MakeExtras().statedSize = std::max<std::int64_t>(bytes, 0);
}
