#pragma once
// Reading a service answer that may be large (a catalogue of tens of thousands of servers)
// without holding up the event loop.

#include <QByteArray>
#include <nlohmann/json.hpp>

#include "app/core/async/task.h"
#include "app/core/json/json_reader.h"

namespace vamu::json {

// Texts from this size on are read on a worker thread (a catalogue of tens of thousands of
// servers takes a noticeable time to parse); smaller ones are read at once on the loop.
inline constexpr qsizetype kReadAsideBytes = 256 * 1024;

// readJson, for a text that may be large: from kReadAsideBytes on it is parsed on a worker
// thread while the event loop keeps running, and the value is handed back to the loop whole.
async::Task<nlohmann::ordered_json> readJsonAside(QByteArray text, int maxDepth = kMaxDepth);

}  // namespace vamu::json
