// libFuzzer target: preferences.json and server-preview.json as the client reads them at start.
// Whatever the file holds, the preferences it gives are written and read back to the same
// values, and the preview rows it gives survive a round through the cache.
// fuzz-source: app/core/json/json_reader.cpp
// fuzz-source: app/features/windows/windows_tunnel/preferences.cpp
// fuzz-source: app/features/windows/windows_tunnel/catalog_rules.cpp
// fuzz-libs: Qt6Core
// fuzz-seeds: fuzz/seeds/preferences

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/core/errors/failure.h"
#include "app/core/json/json_reader.h"
#include "app/features/windows/windows_tunnel/catalog_rules.h"
#include "app/features/windows/windows_tunnel/preferences.h"

using namespace vamu::tunnel;

namespace {
bool same(const Preferences& a, const Preferences& b) {
    return a.autoConnect == b.autoConnect && a.killSwitch == b.killSwitch &&
           a.burmese == b.burmese && a.theme == b.theme && a.notice == b.notice &&
           a.startWithWindows == b.startWithWindows && a.startHidden == b.startHidden &&
           a.savedServerId == b.savedServerId;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Preferences read = readPreferences(bytes);
    if (!same(readPreferences(preferencesText(read, read.savedServerId)), read)) {
        std::abort();
    }
    try {
        const nlohmann::ordered_json rows = serverPreview(vamu::json::readJson(bytes));
        if (serverPreview(vamu::json::readJson(QByteArray::fromStdString(rows.dump()))) != rows) {
            std::abort();
        }
    } catch (const vamu::FormatError&) {
    }
    return 0;
}
