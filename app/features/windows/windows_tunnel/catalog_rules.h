#pragma once
// Which servers the client can use, and the short preview of the list that is cached between
// runs.

#include <QtGlobal>
#include <nlohmann/json.hpp>

#include "app/features/windows/windows_tunnel/server_record.h"

namespace vamu::tunnel {

inline constexpr std::size_t kPreviewRows = 500;
inline constexpr qint64 kPreviewFileLimit = 1048576;

bool compatible(const nlohmann::ordered_json& record);

// The members the client reads from a record, found in one pass over it (large catalogues
// are ranked often).
struct RecordFields {
    const std::string* id = nullptr;
    const std::string* name = nullptr;
    const std::string* protocol = nullptr;
    const nlohmann::ordered_json* isOnline = nullptr;
    const nlohmann::ordered_json* candidate = nullptr;
    const nlohmann::ordered_json* routeHealth = nullptr;
};
RecordFields fieldsOf(const nlohmann::ordered_json& record);
bool compatible(const RecordFields& fields);

// At most the first 500 elements of `value` become rows {"id", "name", "country"}; elements
// that are not usable rows are skipped but still count.
nlohmann::ordered_json serverPreview(const nlohmann::ordered_json& value);
// The same rows from the first 500 records of a catalogue.
nlohmann::ordered_json serverPreview(const ServerList& servers);

// The "servers" list of a catalogue answer as records, moved out of the answer (a large
// catalogue is never held twice): a missing list is empty; a list that is not one, or holds
// anything but objects, is a FormatError.
ServerList catalogServers(nlohmann::ordered_json answer);

}  // namespace vamu::tunnel
