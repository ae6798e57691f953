#pragma once
// Starting the engine with its document, and watching it (and a bridge) exit.

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/core/async/completer.h"
#include "app/core/async/task.h"
#include "app/core/process/child_process.h"

namespace vamu::tunnel {

// Starts `program` with "run", "-c", "stdin", its output drained and dropped, and hands it the
// document. Fails with IoError when it cannot start, StateError "stdio is not connected" when
// it has no standard input left to take the document.
async::Task<std::unique_ptr<ChildProcess>> startEngine(QString program,
                                                       nlohmann::ordered_json document);

// Writes the document as compact UTF-8 JSON and closes standard input.
void feedDocument(ChildProcess& process, const nlohmann::ordered_json& document);

// A process exit that any number of waits can race against, as often as they like; unlike a
// task it does not get used up by being awaited.
using ExitWatch = async::Completer<ProcessExit>;

// Completes with the first exit of `engine` or, when there is one, of `bridge`. The watch does
// not keep either process alive and stays valid after both are gone.
ExitWatch firstExit(const ChildProcess& engine, const ChildProcess* bridge = nullptr);

// The watch as a task, for firstOf.
async::Task<ProcessExit> awaitExit(ExitWatch watch);

}  // namespace vamu::tunnel
