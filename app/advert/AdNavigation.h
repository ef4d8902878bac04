// What the advert window does with a navigation of its embedded page. The
// page may load itself and the pages it is sent to; a link the user activates
// opens in the user's own browser. Only http and https addresses go
// anywhere, and nothing that is a download (a program, an installer, a disk
// image, an archive) is ever followed or handed on.
#pragma once

#include <string_view>

enum class AdNavigation {
    FollowInPage,     // the embedded page loads it
    OpenInBrowser,    // handed to the user's browser; the page stays
    Refuse,           // neither
};

// `userActivated`: the user clicked (or keyed) a link; otherwise the page's
// own navigation (its first load, a redirect).
AdNavigation DecideAdNavigation(std::string_view url, bool userActivated);

// True when the address names a file to download by its extension: of the
// last path segment, or of a query value (download scripts pass the file
// name there), in any case.
bool IsDownloadAddress(std::string_view url);
