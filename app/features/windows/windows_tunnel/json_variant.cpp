/*
 * Converts a JSON value to a QVariant by recursion: arrays become QVariantList, objects become
 * QVariantMap, and scalars map to the matching Qt or C++ type.
 */
#include "app/features/windows/windows_tunnel/json_variant.h"

#include <QVariantList>
#include <QVariantMap>

namespace vamu::tunnel {

QVariant toVariant(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::boolean:
            return value.get<bool>();
        case nlohmann::json::value_t::number_integer:
            return QVariant::fromValue(value.get<qint64>());
        // Kept apart from signed integers so that values above the qint64 maximum do not turn
        // negative.
        case nlohmann::json::value_t::number_unsigned:
            return QVariant::fromValue(value.get<quint64>());
        case nlohmann::json::value_t::number_float:
            return value.get<double>();
        case nlohmann::json::value_t::string:
            return QString::fromStdString(value.get<std::string>());
        case nlohmann::json::value_t::array: {
            QVariantList list;
            for (const auto& e : value) {
                list.push_back(toVariant(e));
            }
            return list;
        }
        case nlohmann::json::value_t::object: {
            // QVariantMap sorts by key, so the order of the keys in the JSON object is not carried
            // over.
            QVariantMap map;
            for (const auto& [k, v] : value.items()) {
                map.insert(QString::fromStdString(k), toVariant(v));
            }
            return map;
        }
        // Null, along with binary and discarded values, becomes an invalid QVariant.
        default:
            return {};
    }
}

}  // namespace vamu::tunnel
