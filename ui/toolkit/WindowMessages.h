#pragma once

#include <cstdint>

// The window messages, commands and answers through which host windows talk to the code
// that drives them. The numbers are the familiar ones, so message maps read the same on
// every system this program is built for.
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_INITDIALOG = 0x0110;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;

inline constexpr uintptr_t SC_MINIMIZE = 0xF020;
inline constexpr uintptr_t SC_MAXIMIZE = 0xF030;
inline constexpr uintptr_t SC_RESTORE = 0xF120;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// Message box types and the answers of its buttons.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr int32_t E_FAIL_RESULT = static_cast<int32_t>(0x80004005u);

inline constexpr uint16_t LoWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
inline constexpr uint16_t HiWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
inline constexpr uintptr_t MakeWParam(uint16_t lo, uint16_t hi)
{
    return static_cast<uintptr_t>(lo) | (static_cast<uintptr_t>(hi) << 16);
}
// A mouse position packed as the message parameter: x in the low, y in the high 16 bits.
inline constexpr intptr_t MakePointParam(int x, int y)
{
    return static_cast<intptr_t>(static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
inline constexpr int PointParamX(intptr_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
inline constexpr int PointParamY(intptr_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }
