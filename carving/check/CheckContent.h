// The content check of a file's bytes: the format told by its first bytes
// (never by a name), then that format's own check over the whole source.
// Formats without a check, and a check stopped by `stop`, tell nothing.
#pragma once

#include "engine/content/ContentCheck.h"

class StopToken;

ContentCheckResult CheckContent(IContentSource& bytes, const StopToken* stop);
