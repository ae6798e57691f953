#pragma once
// The entry of the app library, called by the host once its window exists.

#include <functional>
#include <string>
#include <vector>

class QQuickWindow;

namespace vamu::channel {
class Messenger;
}
namespace vamu::tunnel {
class Tunnel;
}

namespace vamu::app {

struct Embedding {
    QQuickWindow* window = nullptr;           // the host's main window, not shown yet
    channel::Messenger* messenger = nullptr;  // the library's end of the host's messenger
    std::function<void()> firstFrameReady;    // the content is built; the host may show it
    // Ends the program with a code (the self-test's answer); the event loop's exit by default.
    std::function<void(int code)> exit;
};

// Checks the host, answers the self-test, then runs the root object. Returns at once; the work
// goes on on the event loop. In self-test mode the loop is ended with 0 (compatible host) or 78.
void main(Embedding embedding, std::vector<std::string> arguments);

// Releases the screens the entry built, disposes the controller and closes its channel. The
// controller itself stays until the process ends, so work still in flight resumes into it
// safely. It runs by itself when the event loop ends; a caller that ends without the loop
// (tests) calls it.
void shutdown();

// The controller the entry built, while it runs; none before and after.
const tunnel::Tunnel* controller();

inline constexpr int kSmokeIncompatibleExit = 78;

}  // namespace vamu::app
