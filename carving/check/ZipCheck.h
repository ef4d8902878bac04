// ZIP family (docx, xlsx, odt, jar, apk ...): every member's CRC-32 (stored
// and deflated members), the central directory agreeing with the local
// headers member by member, and the end record with the directory and the
// file's size. A member of another method or encrypted cannot be checked:
// the archive then tells nothing unless something else already failed.
#pragma once

#include "carving/check/CheckedBytes.h"

ContentCheckResult CheckZip(CheckedBytes& bytes);
