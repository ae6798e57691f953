#pragma once
// The message a later start sends the first instance's window to have it restored. The first
// instance restores its own window, through Qt, so Qt's idea of whether it is visible stays true.

#include <windows.h>

namespace vamu::host::win {

// Registered on first use; the same id in every process of the session.
inline UINT restoreRequestMessage() {
    static const UINT id = RegisterWindowMessageW(L"Vamunet.RestoreWindow");
    return id;
}

}  // namespace vamu::host::win
