// Messages and scroll codes the preview dialog and its parts exchange.
#pragma once

namespace FileSelCtrl {

// wParam: a scroll code; lParam: the thumb position of kThumbTrack and
// kThumbPosition (a full int, not a 16-bit field).
inline constexpr unsigned kMsgVScroll = 0x0115;
// wParam: the newly selected tab.
inline constexpr unsigned kMsgTabSelectionChanged = 1034;
// lParam: the previewed file's engine node.
inline constexpr unsigned kMsgRecoverPreviewedFile = 2074;

enum ScrollCode : int {
    kLineUp = 0,
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumbPosition = 4,
    kThumbTrack = 5,
    kTop = 6,
    kBottom = 7,
    kEndScroll = 8,
};

}  // namespace FileSelCtrl
