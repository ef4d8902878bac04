// Puts what the rich-text reader read into a QTextDocument: runs keep their
// weight, slant, underline, colour and size; tables become text tables.
#pragma once

#include <memory>

#include "browser/preview/RtfDocument.h"

class QTextDocument;
class QObject;

namespace FileSelCtrl {

std::unique_ptr<QTextDocument> MakeTextDocument(const RtfDocument& rtf);

}  // namespace FileSelCtrl
