/*
 * Starts the engine, hands it its JSON document through standard input, and turns process exits
 * into a watch that several waiters can share. The relays are spawned as tasks of their own, so
 * firstExit returns without waiting for an exit. They still reach the caller because copies of a
 * completer share one state.
 */
#include "app/features/windows/windows_tunnel/engine/engine_process.h"

#include "app/core/errors/failure.h"

namespace vamu::tunnel {
namespace {

template <typename Awaitable>
async::Task<void> relayExit(Awaitable exited, ExitWatch watch) {
    watch.complete(co_await exited);
}

}  // namespace

async::Task<std::unique_ptr<ChildProcess>> startEngine(QString program,
                                                       nlohmann::ordered_json document) {
    const QStringList arguments{"run", "-c", "stdin"};
    auto engine = co_await ChildProcess::start(std::move(program), arguments);
    // If this throws, `engine` is destroyed on the way out and the caller gets no half-fed
    // process.
    feedDocument(*engine, document);
    co_return engine;
}

void feedDocument(ChildProcess& process, const nlohmann::ordered_json& document) {
    std::string text;
    try {
        text = document.dump();
    } catch (const nlohmann::json::type_error&) {
        // Only text that is not UTF-8 gets here; the builders never make any.
        throw FormatError("engine document is not UTF-8");
    }
    try {
        process.write(QByteArray::fromStdString(text));
    } catch (const IoError&) {
        throw StateError("stdio is not connected");
    }
    // End of input is what tells the reader that the document is complete.
    process.closeInput();
}

ExitWatch firstExit(const ChildProcess& engine, const ChildProcess* bridge) {
    ExitWatch watch;
    async::spawn(relayExit(engine.exited(), watch));
    if (bridge) {
        async::spawn(relayExit(bridge->exited(), watch));
    }
    return watch;
}

async::Task<ProcessExit> awaitExit(ExitWatch watch) {
    co_return co_await watch.wait();
}

}  // namespace vamu::tunnel
