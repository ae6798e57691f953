/*
 * Runs request() against scripted local services, with TLS for the service route and plain HTTP
 * for the control API, and checks both the outcome and what the service recorded: methods,
 * headers, TLS server names and the number of requests. The fixture supplies certificates and an
 * endpoint whose pinned address is loopback, so the route by name and the pinned one can reach the
 * same service. The last tests need no service, as they fail in the argument checks or only build
 * the route.
 */
#include "app/features/windows/windows_tunnel/service/request.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <cstdlib>

#include "testing/run.h"
#include "testing/service/stand_in_service.h"
#include "testing/service/test_authority.h"

namespace vamu::tunnel {
namespace {

using Json = nlohmann::ordered_json;
using testing::IssuedCertificate;
using testing::ScriptedAnswer;
using testing::StandInService;

class RequestTest : public ::testing::Test {
protected:
    // A TLS stand-in whose certificate names `certName` and which accepts only `sniName`; the
    // program's shared authority signs it.
    static std::unique_ptr<StandInService> service(const std::string& certName,
                                                   const std::string& sniName) {
        const testing::SharedAuthority& a = testing::sharedAuthority();
        // "localhost" uses the certificate already made; another name gets a new one from the same
        // authority, so the endpoint below trusts both.
        const IssuedCertificate c = certName == "localhost" ? a.cert : a.ca->issue(certName);
        return std::make_unique<StandInService>(
            StandInService::Tls{c.certificateFile, c.keyFile, sniName});
    }

    ServiceEndpoint endpoint(const std::string& host, int port) const {
        ServiceEndpoint e;
        e.host = host;
        e.port = port;
        e.pinnedAddress = "127.0.0.1";
        e.extraCaFile = testing::sharedAuthority().ca->certificateFile();
        // Room for a sanitised TLS handshake on a loaded machine; tests of a limit set their own.
        e.limits.connectByName = std::chrono::seconds(30);
        // Both connect limits exceed the 10 seconds a whole service request has by default, so
        // that limit is the one that ends a hanging test.
        e.limits.pinnedConnect = std::chrono::seconds(30);
        return e;
    }
};

// Runs the request to its end. Despite the name it sends a POST when the options carry a body.
Json get(const ServiceEndpoint& e, const std::string& path, RequestOptions o = {}) {
    return testing::run(request(e, path, std::move(o)));
}

TEST_F(RequestTest, StatusRules) {
    auto s = service("localhost", "localhost");
    struct Case {
        int status;
        // 204 is a failure too, since only 200 counts as an answer.
        const char* kind;  // nullptr: the answer is returned
    } cases[] = {{200, nullptr},        {401, "AccessDenied"}, {403, "AccessDenied"},
                 {404, "AccessDenied"}, {408, "FormatError"},  {429, "FormatError"},
                 {500, "FormatError"},  {302, "FormatError"},  {204, "FormatError"}};
    // The redirect's destination really exists, so following it would leave a request to be found
    // below.
    s->answer("/target", ScriptedAnswer{200, R"({"reached": true})"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string path = "/status/" + std::to_string(c.status);
        s->answer(path,
                  ScriptedAnswer{
                      c.status, R"({"code": 1})", "application/json", {{"Location", "/target"}}});
        try {
            Json answer = get(endpoint("localhost", s->port()), path);
            // Reached only when the request returned, which is right for the 200 case alone.
            EXPECT_EQ(c.kind, nullptr);
            EXPECT_EQ(answer, Json::parse(R"({"code": 1})"));
        } catch (const Failure& f) {
            // ASSERT leaves the test here, so a null kind is never compared as text.
            ASSERT_NE(c.kind, nullptr) << f.what();
            EXPECT_EQ(f.kind(), c.kind);
        }
    }
    // The redirect was not followed.
    for (const auto& r : s->requests()) {
        EXPECT_NE(r.path, "/target");
    }
}

// The same answer serves both calls: the POST is refused for its "success": false, while the GET
// hands it to the caller unchanged.
TEST_F(RequestTest, PostNeedsSuccessTrueGetDoesNot) {
    auto s = service("localhost", "localhost");
    s->answer("/api/app/servers", ScriptedAnswer{200, R"({"success": false, "servers": []})"});
    const auto e = endpoint("localhost", s->port());

    Json body = {{"hwid", "win-x"}};
    EXPECT_THROW(get(e, "/api/app/servers", {.body = body}), AccessDenied);
    EXPECT_EQ(get(e, "/api/app/servers")["success"], false);

    const auto posted = s->requests().at(0);
    EXPECT_EQ(posted.method, "POST");
    // Compact JSON, without spaces, as dump() writes it.
    EXPECT_EQ(posted.body, R"({"hwid":"win-x"})");
    EXPECT_EQ(posted.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(s->requests().at(1).method, "GET");
    EXPECT_EQ(s->serverNames().front(), "localhost");
}

TEST_F(RequestTest, MalformedAnswers) {
    auto s = service("localhost", "localhost");
    const auto e = endpoint("localhost", s->port());
    struct Case {
        std::string body;
        bool post;
        // The first three cannot become a JSON object: an array, bytes that are not UTF-8, and
        // plain text. The last three decode well but break the POST rule, which wants the boolean
        // true and not a string, a number or another key.
        const char* kind;
    } cases[] = {{"[1, 2]", false, "FormatError"},
                 {"{\"a\": \"\xff\xfe\"}", false, "FormatError"},
                 {"not json", false, "FormatError"},
                 {R"({"success": "true"})", true, "AccessDenied"},
                 {R"({"success": 1})", true, "AccessDenied"},
                 {R"({"other": true})", true, "AccessDenied"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Scripts the same path anew for each case.
        s->answer("/x", ScriptedAnswer{200, c.body});
        RequestOptions o;
        if (c.post) {
            // An empty object is enough to make the request a POST.
            o.body = Json::object();
        }
        try {
            get(e, "/x", o);
            ADD_FAILURE() << "accepted";
        } catch (const Failure& f) {
            EXPECT_EQ(f.kind(), c.kind) << f.what();
        }
    }
}

TEST_F(RequestTest, UnresolvableNameFallsBackToPinnedAddressAndStillNamesTheHost) {
    // The top-level name "invalid" is reserved and never resolves, so the attempt by name fails at
    // the lookup and the pinned one follows.
    const std::string host = "vamunet-service.invalid";
    // The service takes only this name in the handshake and its certificate carries it, so success
    // shows that the pinned connection still used the name and not the address.
    auto s = service(host, host);
    s->answer("/api/app/server/connect", ScriptedAnswer{200, R"({"success": true, "n": 7})"});

    // Any 127/8 address is this machine's, so the service sees which one the pinned
    // connection was bound to.
    Json answer = get(endpoint(host, s->port()), "/api/app/server/connect",
                      {.body = Json{{"hwid", "win-x"}}, .reconnectSource = "127.0.0.2"});
    EXPECT_EQ(answer["n"], 7);
    // One handshake in all: the attempt by name never reached the service.
    ASSERT_EQ(s->serverNames().size(), 1u);
    EXPECT_EQ(s->serverNames()[0], host);
    EXPECT_EQ(s->requests().at(0).header("host"), host + ":" + std::to_string(s->port()));
    EXPECT_EQ(s->requests().at(0).remoteAddress, "127.0.0.2");
}

TEST_F(RequestTest, CertificateForAnotherNameIsRefused) {
    // The service accepts "localhost" in the handshake but shows a certificate for another name,
    // so it is the client that has to refuse.
    auto s = service("other.example", "localhost");
    s->answer("/x", ScriptedAnswer{200, "{}"});
    try {
        get(endpoint("localhost", s->port()), "/x");
        ADD_FAILURE() << "accepted";
    } catch (const IoError& e) {
        // An IoError may also mean a broken connection; the text shows that the certificate was
        // the cause.
        EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }
    // The handshake failed, so no HTTP request and no secret or body left the client.
    EXPECT_TRUE(s->requests().empty());
}

TEST_F(RequestTest, OnlyTheSystemsAuthoritiesAndTheConfiguredOneAreTrusted) {
    auto s = service("localhost", "localhost");
    s->answer("/x", ScriptedAnswer{200, "{}"});
    ServiceEndpoint e = endpoint("localhost", s->port());
    // Without the extra file only the system's authorities remain, and the test authority is not
    // one of them.
    e.extraCaFile.clear();
    try {
        get(e, "/x");
        ADD_FAILURE() << "a certificate of an authority the system does not know was accepted";
    } catch (const IoError& error) {
        EXPECT_NE(std::string(error.what()).find("certificate"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(s->requests().empty());
    // The same service passes once its authority is configured, so the failure above came from the
    // missing authority and nothing else.
    EXPECT_NO_THROW(get(endpoint("localhost", s->port()), "/x"));
}

TEST_F(RequestTest, EnvironmentProxyIsNeverUsed) {
    // Stands in for a proxy: it only counts connections and never answers.
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    int proxied = 0;
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] { ++proxied; });
    const std::string url = "http://127.0.0.1:" + std::to_string(proxy.serverPort());
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
        // Set before the request, as curl looks these variables up when a transfer starts.
        setenv(name, url.c_str(), 1);
    }
    auto s = service("localhost", "localhost");
    s->answer("/x", ScriptedAnswer{200, R"({"direct": true})"});
    Json answer = get(endpoint("localhost", s->port()), "/x");
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
        // Cleared before the checks, so later tests in this process do not inherit them.
        unsetenv(name);
    }
    EXPECT_EQ(answer["direct"], true);
    // The answer alone would not prove that the proxy was left out; the count does.
    EXPECT_EQ(proxied, 0);
}

TEST_F(RequestTest, StallingServiceTripsTheWholeRequestLimit) {
    auto s = service("localhost", "localhost");
    ScriptedAnswer stall;
    // The service takes the request and holds back its answer.
    stall.stall = true;
    s->answer("/slow", stall);
    auto e = endpoint("localhost", s->port());
    // Long enough for the TLS handshake of a sanitised build on a busy machine, so the limit
    // trips while the service holds the request, not before the request is sent.
    e.limits.service = std::chrono::milliseconds(2000);
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(get(e, "/slow"), TimeoutError);
    // 100 ms of slack below the 2000 ms limit for timer rounding; the upper bound is the default
    // limit, so it also shows that the shorter one was used.
    EXPECT_GE(t.elapsed(), 1900);
    EXPECT_LT(t.elapsed(), 10000);
    // A time-out starts the fallback, but the Deadline is shared and has already expired, so the
    // pinned attempt fails before it sends a second request.
    EXPECT_EQ(s->requests().size(), 1u);
}

TEST(ControlRequestTest, PlainHttpToLoopbackWithBearerSecret) {
    // Without TLS settings the service speaks plain HTTP, as the control API does.
    StandInService engine(std::nullopt);
    engine.answer("/connections", ScriptedAnswer{200, R"({"downloadTotal": 5})"});
    Json answer = testing::run(
        request(deployedService(), "/connections", {.port = engine.port(), .secret = "s3cret"}));
    EXPECT_EQ(answer["downloadTotal"], 5);
    const auto r = engine.requests().at(0);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("authorization"), "Bearer s3cret");
    EXPECT_EQ(r.header("host"), "127.0.0.1:" + std::to_string(engine.port()));
}

TEST(ControlRequestTest, NothingListeningFailsWithinTheLimit) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Listening for a moment yields a free port; once closed, nothing answers there.
    const int port = probe.serverPort();
    probe.close();
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(testing::run(request(deployedService(), "/connections", {.port = port})), Failure);
    // 2000 ms is the default control limit: a refused connection must be reported at once and not
    // waited out.
    EXPECT_LT(t.elapsed(), 2000);
}

TEST(ControlRequestTest, StallingEngineTripsTheControlLimit) {
    StandInService engine(std::nullopt);
    ScriptedAnswer stall;
    stall.stall = true;
    engine.answer("/connections", stall);
    ServiceEndpoint e = deployedService();
    // Shortened from 2 seconds to keep the test quick.
    e.limits.control = std::chrono::milliseconds(200);
    EXPECT_THROW(testing::run(request(e, "/connections", {.port = engine.port()})), TimeoutError);
}

// These all fail in checkArguments, before a transfer exists, so port 1 is never contacted.
TEST(RequestArgumentsTest, SecretsAndPathsCannotInjectHeaders) {
    ServiceEndpoint e = deployedService();
    // The line break would end the Authorization header and begin a second one.
    EXPECT_THROW(testing::run(request(e, "/x", {.port = 1, .secret = "a\r\nX-Evil: 1"})),
                 StateError);
    EXPECT_THROW(testing::run(request(e, "x", {.port = 1})), StateError);
    EXPECT_THROW(testing::run(request(e, "/x", {.port = 70000})), StateError);
}

TEST(PinnedRouteTest, OnlyTheServiceItself) {
    ServiceEndpoint e;
    e.host = "api.vamunet.example";
    e.pinnedAddress = "192.0.2.10";
    EXPECT_EQ(pinnedRoute(e, "api.vamunet.example", 443, ""),
              "api.vamunet.example:443:192.0.2.10:443");
    // Each case changes one thing from the accepted call: the host, the port, or the proxy.
    for (auto [host, port, proxy] :
         {std::tuple{"other.example", 443, ""}, std::tuple{"api.vamunet.example", 8443, ""},
          std::tuple{"api.vamunet.example", 443, "proxy.lan"}}) {
        try {
            pinnedRoute(e, host, port, proxy);
            ADD_FAILURE() << host;
        } catch (const StateError& err) {
            // The text is checked as well, because StateError also stands for bad arguments
            // elsewhere.
            EXPECT_STREQ(err.what(), "Unexpected control endpoint");
        }
    }
    // Host and port are right again, so what fails is the form of the address, with FormatError
    // instead of StateError.
    e.pinnedAddress = "2001:db8::1";
    EXPECT_THROW(pinnedRoute(e, "api.vamunet.example", 443, ""), FormatError);
}

}  // namespace
}  // namespace vamu::tunnel
