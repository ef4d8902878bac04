// Message numbers, command results and parameter packing of the window
// message contract. The numbers are the ones the program's windows have always
// used, so ids such as WM_COMMAND 200 or private message 0x1430 keep meaning.
#pragma once

#include <cstdint>

namespace platform::ui {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

inline constexpr unsigned WM_SIZE = 0x0005;
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_ERASEBKGND = 0x0014;
inline constexpr unsigned WM_SETCURSOR = 0x0020;
inline constexpr unsigned WM_NCMOUSEMOVE = 0x00A0;
inline constexpr unsigned WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr unsigned WM_NCLBUTTONUP = 0x00A2;
inline constexpr unsigned WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_TIMER = 0x0113;
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned WM_MOUSEWHEEL = 0x020A;
inline constexpr unsigned WM_DEVICECHANGE = 0x0219;
inline constexpr unsigned WM_NCMOUSELEAVE = 0x02A2;
inline constexpr unsigned WM_MOUSELEAVE = 0x02A3;
inline constexpr unsigned WM_USER = 0x0400;

// Window and class styles the windows pass on.
inline constexpr unsigned WS_VISIBLE = 0x10000000;
inline constexpr unsigned WS_CHILD = 0x40000000;
inline constexpr unsigned CS_DBLCLKS = 0x0008;

// Virtual key codes the dialogs look at.
inline constexpr unsigned VK_RETURN = 0x0D;
inline constexpr unsigned VK_ESCAPE = 0x1B;
inline constexpr unsigned VK_F1 = 0x70;

// Results of modal dialogs and message boxes.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Message-box flags that callers pass.
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_OKCANCEL = 0x01;
inline constexpr int MB_YESNO = 0x04;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONWARNING = 0x30;
inline constexpr int MB_ICONINFORMATION = 0x40;

// Notification code of a clicked button, in the high word of WM_COMMAND's wParam.
inline constexpr unsigned BN_CLICKED = 0;

// Mouse points travel in lParam as two 16-bit halves, x low and y high.
constexpr LParam MakeLParam(int low, int high) {
    return static_cast<LParam>(static_cast<std::uint32_t>((static_cast<std::uint32_t>(high) & 0xFFFFu) << 16 |
                                                          (static_cast<std::uint32_t>(low) & 0xFFFFu)));
}
constexpr WParam MakeWParam(unsigned low, unsigned high) {
    return static_cast<WParam>((high & 0xFFFFu) << 16 | (low & 0xFFFFu));
}
constexpr unsigned LowWord(std::uintptr_t v) { return static_cast<unsigned>(v & 0xFFFFu); }
constexpr unsigned HighWord(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFFu); }
// Signed halves, for points that may lie left of or above a window.
constexpr int PointX(LParam l) { return static_cast<std::int16_t>(LowWord(static_cast<std::uintptr_t>(l))); }
constexpr int PointY(LParam l) { return static_cast<std::int16_t>(HighWord(static_cast<std::uintptr_t>(l))); }

}  // namespace platform::ui
