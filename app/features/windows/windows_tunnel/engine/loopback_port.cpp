#include "app/features/windows/windows_tunnel/engine/loopback_port.h"

#include <QHostAddress>
#include <QTcpServer>

#include "app/core/errors/failure.h"

namespace vamu::tunnel {

int reserveLoopbackPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        throw IoError("no free loopback port: " + server.errorString().toStdString());
    }
    // Must be read before close(): a server that is not listening reports port 0.
    const int port = server.serverPort();
    server.close();
    return port;
}

}  // namespace vamu::tunnel
