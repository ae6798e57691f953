/*
 * Answers one HTTP request per connection with made-up traffic totals, so a client's polling can
 * be tested against steady, zero, mistyped or absent counters. Bytes gather on the socket until
 * the blank line after the headers arrives; then the head is parsed, one answer is written and the
 * connection is closed. The work runs in Qt signal handlers, so the thread owning the object needs
 * a running event loop.
 */
#include "testing/engine/control_api.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <nlohmann/json.hpp>

namespace vamu::stand_in {

TotalsMode totalsModeFrom(const std::string& name) {
    if (name == "zero") {
        return TotalsMode::Zero;
    }
    if (name == "text") {
        return TotalsMode::Text;
    }
    if (name == "missing") {
        return TotalsMode::Missing;
    }
    // An unknown or empty name falls back to counting rather than failing.
    return TotalsMode::Counting;
}

ControlApi::ControlApi(std::string secret, TotalsMode mode)
    : secret_(std::move(secret)), mode_(mode) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, so none is left waiting for a later signal.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            serve(socket);
        }
    });
}

bool ControlApi::listen(int port) {
    return server_.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
}

void ControlApi::serve(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // A request may arrive in several pieces. The earlier ones are kept in a property of the
        // socket itself, so they vanish with it and connections never mix.
        const QByteArray received = socket->property("head").toByteArray() + socket->readAll();
        if (!received.contains("\r\n\r\n")) {
            socket->setProperty("head", received);
            return;
        }
        socket->write(answer(received.left(received.indexOf("\r\n\r\n"))));
        // Qt sends the bytes still waiting to be written before it closes, so the answer is not
        // cut off.
        socket->disconnectFromHost();
    });
}

QByteArray ControlApi::answer(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    QByteArray authorization;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Header names are compared in lower case, as HTTP ignores their case. If the header is
        // repeated, the last one counts.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization") {
            authorization = line.mid(colon + 1).trimmed();
        }
    }
    QByteArray status = "200 OK";
    QByteArray body;
    // The request line is judged before the secret, so a wrong path gives 404 even without
    // authorization.
    if (request.size() != 3 || request[0] != "GET" || request[1] != "/connections") {
        status = "404 Not Found";
        body = R"({"message":"not found"})";
    } else if (authorization != QByteArray("Bearer ") + QByteArray::fromStdString(secret_)) {
        status = "401 Unauthorized";
        body = R"({"message":"Unauthorized"})";
    } else {
        // Only authorized requests advance the counter. In counting mode the first answer gives
        // 69632 down and 17408 up, the second 135168 and 33792, so totals rise by a fixed step per
        // poll.
        ++answered_;
        const std::int64_t down = mode_ == TotalsMode::Zero ? 0 : 4096 + 65536 * answered_;
        const std::int64_t up = mode_ == TotalsMode::Zero ? 0 : 1024 + 16384 * answered_;
        nlohmann::json totals = nlohmann::json::object();
        if (mode_ == TotalsMode::Text) {
            totals["downloadTotal"] = std::to_string(down);
            totals["uploadTotal"] = std::to_string(up);
        } else if (mode_ != TotalsMode::Missing) {
            totals["downloadTotal"] = down;
            totals["uploadTotal"] = up;
        }
        totals["connections"] = nlohmann::json::array();
        body = QByteArray::fromStdString(totals.dump());
    }
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace vamu::stand_in
