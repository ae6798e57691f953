#pragma once
// Win32 details of the main window that Qt does not cover.

namespace vamu::host::win {

// The title bar follows the system's app theme ("AppsUseLightTheme"); untouched when unreadable.
void applyTitleBarTheme(void* window);

enum class NativeEvent { Other, Resumed, ColorsChanged };
// Classifies a window message (a MSG*).
NativeEvent classify(const void* message);

// Attaches to the parent's console, or under a debugger opens one, so output can be seen.
void attachConsole();

}  // namespace vamu::host::win
