#pragma once
// Win32 details of the main window that Qt does not cover.

namespace vamu::host::win {

// The title bar follows the system's app theme ("AppsUseLightTheme"); untouched when unreadable.
void applyTitleBarTheme(void* window);

enum class NativeEvent { Other, Resumed, ColorsChanged, RestoreRequested };
// Classifies a window message (a MSG*).
NativeEvent classify(const void* message);

// Lets a later start's restore request reach `window` although this process runs elevated and
// the later start, which skips elevation when an instance runs, may not.
void allowRestoreRequest(void* window);

// Attaches to the parent's console, or under a debugger opens one, so output can be seen.
void attachConsole();

}  // namespace vamu::host::win
