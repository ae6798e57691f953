/*
 * Checks how a URL is probed with curl: probeArguments builds the command line, and windowsProbe
 * succeeds only if the printed status is the expected one. A small loopback server supplies a
 * fixed status, so curl runs for real without an outside network.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "app/features/windows/windows_tunnel/link_probe.h"
#include "testing/run.h"

namespace vamu {
namespace {

TEST(LinkProbe, ArgumentsAreExactlyTheseInThisOrder) {
#ifdef Q_OS_WIN
    const std::string null = "NUL";
#else
    const std::string null = "/dev/null";
#endif
    const QStringList v4 = probeArguments("https://x/generate_204", true);
    // The order matters: curl skips its config file only if -q comes first. The body goes to the
    // null device, which leaves the status from --write-out alone on standard output.
    EXPECT_EQ(v4.join(' ').toStdString(), "-q -4 --noproxy * --max-time 4 --silent --output " +
                                              null + " --write-out %{http_code} " +
                                              "https://x/generate_204");
    EXPECT_FALSE(probeArguments("https://x/", false).contains("-4"));
}

// A plain HTTP responder on loopback that answers every request with one status.
class Responder {
public:
    explicit Responder(int status) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this, status] {
            QTcpSocket* s = server_.nextPendingConnection();
            // Answers as soon as bytes arrive, without parsing them; the zero length and the close
            // tell curl that the response is complete.
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, status] {
                s->readAll();
                s->write("HTTP/1.1 " + QByteArray::number(status) +
                         " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        });
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/generate_204";
    }

private:
    QTcpServer server_;
};

TEST(LinkProbe, TheRealCurlDecidesByTheStatusItPrints) {
    Responder noContent(204);
    Responder ok(200);
    EXPECT_TRUE(testing::run(windowsProbe(noContent.url(), 204, true)));
    // The request itself succeeds, but 200 is not the 204 asked for; the next line accepts the
    // same answer.
    EXPECT_FALSE(testing::run(windowsProbe(ok.url(), 204, false)));
    EXPECT_TRUE(testing::run(windowsProbe(ok.url(), 200, false)));
}

TEST(LinkProbe, AnUnreachableEndpointIsAFailedProbeNotAnError) {
    // Listening first and then closing yields a port number on which this server no longer
    // answers.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const std::string url = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/";
    closed.close();
    EXPECT_FALSE(testing::run(windowsProbe(url, 200, false)));
}

}  // namespace
}  // namespace vamu
