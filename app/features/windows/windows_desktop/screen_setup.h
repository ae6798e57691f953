#pragma once
// What a process does once before it loads the desktop screens: the controls' style, and the
// fonts the texts of both languages are drawn with.

namespace vamu::desktop {

void prepareScreens();

}  // namespace vamu::desktop
