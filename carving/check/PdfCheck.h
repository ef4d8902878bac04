// PDF: the last startxref and its %%EOF within the file; the cross-reference
// sections it leads to (classic tables chained by /Prev, and the /XRefStm of
// hybrid files) with every object offset landing on its "N G obj". A file
// whose newest section is a cross-reference stream is checked as far as the
// stream's object; its entries are compressed and not read, so it tells
// nothing more.
#pragma once

#include "carving/check/CheckedBytes.h"

ContentCheckResult CheckPdf(CheckedBytes& bytes);
