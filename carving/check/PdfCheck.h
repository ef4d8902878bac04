// PDF: the last startxref (nearest the end) and its %%EOF; the cross-reference
// sections it leads to (classic tables chained by /Prev, and the /XRefStm of
// hybrid files) with every object offset landing on its "N G obj"; a /Prev
// back to a table already read is a loop, and broken. Each trailer's
// dictionary reads, with a /Size, the newest one not more than one past the
// highest object number. What readers pass over leaves it structure only:
// an entry in use at offset 0 (taken as free), a /Size short of the
// objects listed, a reference (in an object the newest tables list, or in
// the newest trailer) to an object no table holds or whose newest entry is
// free. More revisions than any real file has, or more objects than the
// check's memory holds, leave it not checked. Every object reads as an
// object to its "endobj" (its stream's "endstream" at its /Length), and the
// page tree from the trailer's /Root holds. Verified (whole) when besides every object's
// stream inflates to its end; a raw, image-coded or encrypted stream leaves
// it structure only. A file whose newest section is a cross-reference
// stream is checked as far as its objects in the tables; its entries are
// compressed and not read, so it tells nothing more.
#pragma once

#include "carving/check/CheckedBytes.h"

ContentCheckResult CheckPdf(CheckedBytes& bytes);
