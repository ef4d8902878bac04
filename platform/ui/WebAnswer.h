// Whether a web server's answer is something the embedded page may show: a
// page (HTML or plain text) or a picture in it, meant to be shown rather than
// saved. Anything else is a download, which the embedded page never takes.
#pragma once

#include <string_view>

namespace platform::ui {

enum class WebAnswerKind { Page, Image };

// `contentType` and `disposition` are the answer's Content-Type and
// Content-Disposition headers as sent (empty when missing). An answer
// without a content type is refused: it cannot be told from a download.
bool IsShowableWebAnswer(WebAnswerKind kind, std::string_view contentType, std::string_view disposition);

}  // namespace platform::ui
