#include "storage/volumes/IVolume.h"

#include "platform/os/Text.h"

#include <array>
#include <cstring>

std::string IVolume::GetLabelText() {
    // One byte more than the label fields hold, so the text always ends.
    std::array<char, 101> buffer{};
    GetVolumeLabel(buffer.data(), 100);
    return platform::CutUtf8(std::string_view(buffer.data(), ::strnlen(buffer.data(), 100)), 99);
}
