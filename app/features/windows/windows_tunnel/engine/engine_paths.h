#pragma once
// Where the programs the client starts live: the engine and the two bridges beside the running
// host executable, under their platform's names ("vamu-core.exe" on Windows, "vamu-core"
// elsewhere), and the system's curl for the link probes.

#include <QString>

namespace vamu::tunnel {

// `baseName` ("vamu-core") in the folder of the running executable, with the platform's suffix.
QString bundledProgram(const QString& baseName);

// `baseName` in the folder of the engine at `enginePath`: the bridges ship beside the engine.
QString besideEngine(const QString& enginePath, const QString& baseName);

QString enginePath();         // vamu-core
QString realityBridgePath();  // vamu-xray
QString awgBridgePath();      // vamu-awg

// The system's curl ("%SystemRoot%\System32\curl.exe" on Windows, /usr/bin/curl on Linux).
QString curlProgram();
// The platform's null device, as a file argument ("NUL" on Windows).
QString nullDevice();

}  // namespace vamu::tunnel
