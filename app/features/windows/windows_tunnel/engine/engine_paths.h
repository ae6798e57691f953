#pragma once
// Where the engine and the two bridges live: beside the running host executable, under their
// platform's executable names ("vamu-core.exe" on Windows, "vamu-core" elsewhere).

#include <QString>

namespace vamu::tunnel {

// `baseName` ("vamu-core") in the folder of the running executable, with the platform's suffix.
QString bundledProgram(const QString& baseName);

QString enginePath();         // vamu-core
QString realityBridgePath();  // vamu-xray
QString awgBridgePath();      // vamu-awg

}  // namespace vamu::tunnel
