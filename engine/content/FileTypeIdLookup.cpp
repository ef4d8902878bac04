/*
 * Calls the look-up function only when one is set and the name is not empty.
 */
#include "engine/content/FileTypeIdLookup.h"

int FileTypeIdLookup::FromName(const char16_t* name, int length) const {
    return wide && name && length > 0 ? wide(name, length) & 0xFFFF : 0;
}

int FileTypeIdLookup::FromName(const char* name, int length) const {
    return narrow && name && length > 0 ? narrow(name, length) & 0xFFFF : 0;
}
