#include "host/facilities/command_line.h"

namespace vamu::host {

std::vector<std::string> entryArguments(int argc, char** argv) {
    // Linux hands arguments over as bytes; the app library reads UTF-8, so anything else is
    // replaced by an empty text rather than passed on garbled.
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        out.push_back(isValidUtf8(arg) ? std::move(arg) : std::string());
    }
    return out;
}

}  // namespace vamu::host
