// measureEndpoint for real: TCP connects and ping echoes to addresses on the loopback of a
// network namespace of this test process's own. Excluded ranges must never be probed.

#include <gtest/gtest.h>
#include <sched.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/features/windows/windows_tunnel/latency_probe.h"
#include "testing/run.h"

namespace vamu::tunnel {
namespace {

using Json = nlohmann::ordered_json;

// Waits for the command to end. A command that cannot start or crashes gives a negative code, so
// it counts as false too.
bool ip(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
}

class LatencyProbeNetnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The new namespace holds for the calling thread and the children it starts, so the ip
        // calls below change this loopback and not the machine's.
        if (unshare(CLONE_NEWNET) != 0) {
            GTEST_SKIP() << "no network namespace (needs root)";
        }
        // A new network namespace starts with its loopback down, and nothing on it could connect
        // before this.
        ASSERT_TRUE(ip({"link", "set", "lo", "up"}));
        // Excluded addresses are put on lo as well: they would answer if probed, so a missing
        // result comes from the rule and not from an unreachable host.
        for (const char* a : {"198.18.0.1/32", "198.18.0.2/32", "10.1.2.3/32", "100.64.0.1/32",
                              "100.128.0.1/32", "192.168.7.7/32"}) {
            ASSERT_TRUE(ip({"addr", "add", a, "dev", "lo"})) << a;
        }
        ASSERT_TRUE(server_.listen(QHostAddress::AnyIPv4));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                accepted_.push_back(s->peerAddress().toString().toStdString());
                s->deleteLater();
            }
        });
    }

    // Values in extra replace the defaults, so {"port", 0} takes the place of the listening port.
    ServerRecord record(const char* host, Json extra = Json::object()) {
        Json r = {{"id", host},
                  {"name", host},
                  {"protocol", "VLESS"},
                  {"hostname", host},
                  {"port", server_.serverPort()}};
        r.update(extra);
        return std::make_shared<const Json>(r);
    }
    std::optional<int> measure(ServerRecord r, std::optional<QHostAddress> source = {},
                               bool tunneling = false) {
        return testing::run(
            measureEndpoint(std::move(r), std::move(source), [tunneling] { return tunneling; }));
    }

    QTcpServer server_;
    std::vector<std::string> accepted_;
};

TEST_F(LatencyProbeNetnsTest, TcpProbeFromTheSourceAddress) {
    const auto ms = measure(record("198.18.0.1"), QHostAddress("198.18.0.2"));
    ASSERT_TRUE(ms);
    EXPECT_GE(*ms, 1);
    // The connect can succeed before the server's newConnection handler has run, so the record is
    // waited for.
    ASSERT_TRUE(testing::spinUntil([&] { return accepted_.size() == 1; }));
    EXPECT_EQ(accepted_[0], "198.18.0.2");
    EXPECT_TRUE(measure(record("100.128.0.1")));
}

TEST_F(LatencyProbeNetnsTest, ExcludedRangesAreNeverProbed) {
    for (const char* host : {"10.1.2.3", "100.64.0.1", "192.168.7.7", "127.0.0.1"}) {
        EXPECT_FALSE(measure(record(host))) << host;
    }
    // A connection still queued for the handler gets its turn here; otherwise the list could look
    // empty too early.
    testing::runUntilIdle();
    EXPECT_TRUE(accepted_.empty());
}

TEST_F(LatencyProbeNetnsTest, TunnelingRules) {
    // TCP: only with a source address while a tunnel is wanted.
    EXPECT_FALSE(measure(record("198.18.0.1"), std::nullopt, true));
    EXPECT_TRUE(measure(record("198.18.0.1"), QHostAddress("198.18.0.2"), true));
    // Ping: never while a tunnel is wanted, even with a good source.
    const auto wg = record("198.18.0.1", {{"protocol", "WIREGUARD"}});
    EXPECT_FALSE(measure(wg, QHostAddress("198.18.0.2"), true));
    // The same record without a wanted tunnel gives a time, so the refusal above came from the
    // flag.
    const auto pinged = measure(wg);
    ASSERT_TRUE(pinged);
    EXPECT_GE(*pinged, 1);
    EXPECT_TRUE(measure(record("198.18.0.1", {{"transport", "QUIC"}})));
}

TEST_F(LatencyProbeNetnsTest, BadRecordsAndClosedPortsGiveNothing) {
    EXPECT_FALSE(measure(record("198.18.0.1", {{"port", 0}})));
    EXPECT_FALSE(measure(record("198.18.0.1", {{"port", "443"}})));
    EXPECT_FALSE(measure(record("")));
    // Read before close(), because serverPort() gives 0 once the server stops listening, and that
    // would only repeat the port 0 case.
    const quint16 port = server_.serverPort();
    server_.close();
    EXPECT_FALSE(measure(record("198.18.0.1", {{"port", port}})));
    // A name that cannot resolve.
    EXPECT_FALSE(measure(record("server.vamunet.invalid")));
}

}  // namespace
}  // namespace vamu::tunnel
