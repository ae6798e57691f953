// libFuzzer target: a service answer as the client reads it. The bounded reader either refuses
// the text with a FormatError or gives a value that the rest of the client can copy, dump and
// turn into screen values without running out of stack.
// fuzz-source: app/core/json/json_reader.cpp
// fuzz-source: app/features/windows/windows_tunnel/json_variant.cpp
// fuzz-libs: Qt6Core
// fuzz-seeds: fuzz/seeds/service_answer

#include <cstddef>
#include <cstdint>

#include "app/core/errors/failure.h"
#include "app/core/json/json_reader.h"
#include "app/features/windows/windows_tunnel/json_variant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const nlohmann::ordered_json answer = vamu::json::readJson(text);
        const nlohmann::ordered_json copy = answer;
        (void)copy.dump();
        (void)vamu::tunnel::toVariant(answer);
    } catch (const vamu::FormatError&) {
    }
    return 0;
}
