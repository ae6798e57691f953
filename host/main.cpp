// The host program: one elevated instance per logon session, the main window, the tray icon
// and every operating-system facility, reached by the app library through one channel.

#include "host/host_main.h"

int main(int argc, char** argv) { return vamu::host::runHost(argc, argv); }
