#pragma once
// UTF-8 and UTF-16 conversions for the Win32 code (the app library's platform module has them),
// and the main window's title.

#include "app/core/platform/utf16_windows.h"

namespace vamu::host::win {

using vamu::platform::narrow;
using vamu::platform::widen;

inline constexpr wchar_t kWindowTitle[] = L"Vamunet - Windows preview";

}  // namespace vamu::host::win
