// A web page shown inside one of the program's windows. The host fetches the
// page itself and asks its window before every navigation; it shows pages and
// nothing else: only http and https addresses are fetched, an answer that is
// no HTML or text page (a download) or that grows past a size limit is
// refused, and a fetch that takes longer than its time-out is abandoned. The
// fetch never blocks the window's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Messages.h"

class QWidget;

namespace platform::ui {

class MessageTarget;

// Sent to the window before a navigation: wParam points at the address
// (UTF-8, zero-terminated), lParam is 1 for a link the user activated and 0
// for a navigation the host was asked for. A non-zero answer cancels it.
inline constexpr unsigned kMsgBeforeNavigate = 0x1B00;
// Posted to the window when a navigation has ended: wParam 1 when the page is
// shown, 0 when it failed (unreachable, timed out, refused, no page).
inline constexpr unsigned kMsgNavigateComplete = 0x1B01;

struct WebHostLimits {
    std::chrono::milliseconds timeout{10000};  // whole fetch, connection included
    std::size_t maxPageBytes = 512 * 1024;
};

class IWebHost {
public:
    virtual ~IWebHost() = default;
    // Places the page view at `rect` of the window (widget coordinates) and shows it.
    virtual void Activate(const Rect& rect) = 0;
    // Asks the window (lParam 0) and starts fetching. False, with no fetch
    // and no completion message, when the address is no web address or the
    // window cancelled.
    virtual bool Navigate(const std::string& url) = 0;
    // True while a fetch runs.
    virtual bool IsLoading() const = 0;
    // The address of the page shown (after redirects); empty before the first.
    virtual std::string CurrentUrl() const = 0;
    // The page view, a child of the window.
    virtual QWidget* View() const = 0;
};

// A host for `window`, which receives the host's messages through `target`
// (usually the same object). The view starts hidden.
std::unique_ptr<IWebHost> CreateWebHost(QWidget* window, MessageTarget* target, WebHostLimits limits = {});

}  // namespace platform::ui
