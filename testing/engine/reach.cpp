/*
 * Connects to the proxy named in the document's first outbound, logs in with a user name and
 * password over SOCKS5, asks for a connection to the target and checks that a line comes back
 * unchanged. Each step blocks the calling thread through the socket's waitFor functions, so no
 * event loop has to be running. The steps depend on their order: each reply is read in full before
 * the next message is written. The first step that fails returns its own text.
 */
#include "testing/engine/reach.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace vamu::stand_in {
namespace {

// Bounds each blocking wait separately, not the exchange as a whole.
constexpr int kLimitMs = 10000;

// Loops because TCP may deliver one reply in several pieces. On a timeout or a closed connection
// it returns fewer bytes than asked, which callers notice by comparing the size or the whole
// content.
QByteArray readSome(QTcpSocket& socket, int size) {
    QByteArray out;
    while (out.size() < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kLimitMs)) {
            break;
        }
        out += socket.read(size - out.size());
    }
    return out;
}

}  // namespace

// The document must hold an "outbounds" array with at least one entry, because operator[] on a
// const json does not check for a missing key. The engine's main calls checkDocument first.
std::string reachThroughOutbound(const nlohmann::json& document, const std::string& target) {
    const auto& outbound = document["outbounds"][0];
    if (outbound.value("type", "") != "socks" || !outbound.contains("server_port")) {
        return "the remote outbound is not a SOCKS proxy";
    }
    const auto colon = target.rfind(':');
    QHostAddress address(QString::fromStdString(target.substr(0, colon)));
    const int port = std::stoi(target.substr(colon + 1));
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        return "the target must be an IPv4 address and a port";
    }
    // A bridge that is not awaited (vamu-awg) may open its port a moment after the engine
    // starts; the real engine only dials it when traffic comes, so the proxy gets a while.
    QTcpSocket socket;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToHost(QString::fromStdString(outbound.value("server", "")),
                             static_cast<quint16>(outbound["server_port"].get<int>()));
        if (socket.waitForConnected(kLimitMs)) {
            break;
        }
        // Returns the socket to its unconnected state so that the next round can call
        // connectToHost again.
        socket.abort();
        if (waited.elapsed() > kLimitMs) {
            return "the proxy does not answer";
        }
        // A refused connection fails at once, so without this pause the loop would spin until the
        // limit.
        QThread::msleep(50);
    }
    const std::string user = outbound.value("username", "");
    const std::string pass = outbound.value("password", "");
    // SOCKS version 5, one method offered, method 2 (user name and password). The proxy must
    // answer with the same version and method.
    QByteArray hello("\x05\x01\x02", 3);
    QByteArray login("\x01", 1);
    // Each length travels in a single byte, so the user name and the password can be at most 255
    // bytes long.
    login += char(user.size());
    login += QByteArray::fromStdString(user);
    login += char(pass.size());
    login += QByteArray::fromStdString(pass);
    socket.write(hello);
    if (readSome(socket, 2) != QByteArray("\x05\x02", 2)) {
        return "the proxy does not take a password";
    }
    socket.write(login);
    if (readSome(socket, 2) != QByteArray("\x01\x00", 2)) {
        return "the proxy refused the account";
    }
    // Version 5, command connect, a reserved zero, address type IPv4. The explicit length matters:
    // without it the QByteArray would end at the zero byte.
    QByteArray request("\x05\x01\x00\x01", 4);
    const quint32 v4 = address.toIPv4Address();
    for (int shift = 24; shift >= 0; shift -= 8) {
        request += char((v4 >> shift) & 0xff);
    }
    request += char((port >> 8) & 0xff);
    request += char(port & 0xff);
    socket.write(request);
    // With an IPv4 bound address the reply is 4 header bytes, 4 address bytes and 2 port bytes.
    // Its second byte is the result, where 0 means connected.
    const QByteArray answer = readSome(socket, 10);
    if (answer.size() != 10 || answer[1] != 0) {
        return "the proxy could not connect to the target";
    }
    const QByteArray line = "vamu stand-in engine reach\n";
    socket.write(line);
    if (readSome(socket, static_cast<int>(line.size())) != line) {
        return "the target did not echo the line";
    }
    return {};
}

}  // namespace vamu::stand_in
