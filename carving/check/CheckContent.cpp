#include "carving/check/CheckContent.h"

#include "carving/check/CheckedBytes.h"
#include "carving/check/ContentFormat.h"

ContentCheckResult CheckContent(IContentSource& source, const StopToken* stop) {
    CheckedBytes bytes(source, stop);
    const auto head = bytes.Chunk(0, kFormatHeadBytes);
    const ContentFormatCheck* format = FormatOf(head);
    if (!format) return {};
    ContentCheckResult result = format->check(bytes);
    if (bytes.Stopped() || bytes.GetFault() == CheckedBytes::Fault::kOverBound) return NotChecked(format->name);
    return result;
}
