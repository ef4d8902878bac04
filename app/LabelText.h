// A label and what it labels on one line ("Time left: 00:01:05",
// "Recovering: photo.zip", "Beach.jpg - File Preview"). The language files'
// texts lose their spaces at either end when they are read, so the one space
// between the two is put here, never left to the texts.
#pragma once

#include <string>
#include <string_view>

// The label without its trailing spaces, one space, the value without its
// leading spaces; either alone when the other is empty.
std::string JoinLabel(std::string_view label, std::string_view value);
