// The content check of a file's bytes: the format told by its first bytes
// (never by a name), then that format's own check over the whole source,
// which must end at the source's size (zero padding or a trailer the format
// allows after its end; a file closing with more zeros than padding after
// it breaks where it ends, other bytes there leave it not checked). Formats without a check, and a check
// stopped by `stop`, tell nothing.
#pragma once

#include "engine/content/ContentCheck.h"

class StopToken;

ContentCheckResult CheckContent(IContentSource& bytes, const StopToken* stop);
