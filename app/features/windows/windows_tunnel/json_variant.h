#pragma once
// JSON values as Qt variants, so screens can bind to server records and preview rows.

#include <QVariant>
#include <nlohmann/json.hpp>

namespace vamu::tunnel {

QVariant toVariant(const nlohmann::ordered_json& value);

}  // namespace vamu::tunnel
