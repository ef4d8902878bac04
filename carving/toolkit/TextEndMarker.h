// Sizing of text formats by their end marker (a closing tag, "%%EOF"): the
// byte just past the first marker found in the first sector whose last two
// bytes are zero (the text ended inside it), searched from the sector before
// as well so that a marker across a sector edge is found.
#pragma once

#include <cstdint>
#include <string>

class CRawFileInfo;
class IStorageDevice;

struct TextEndMarker {
    std::string marker;          // the bytes to look for
    std::int64_t searchLimit = 0;  // bytes (the analyser's largest carved file, or less)
};

// Sets the record's size and answers 1. `exact`: the marker's bytes as they
// are; otherwise its all-lower-case and all-upper-case forms.
int FindTextEndMarker(CRawFileInfo* record, IStorageDevice* device, const TextEndMarker& marker, bool exact);
