/*
 * Checks picture recognition on plain byte arrays, and the page client over TLS against a scripted
 * local service. The fixture gives each test a new service and an endpoint that trusts the shared
 * test authority. A test scripts answers by path, runs the client's task to its end, and then
 * reads what the service recorded.
 */
#include "app/features/windows/windows_tunnel/service/desktop_api.h"

#include <gtest/gtest.h>

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/service/image_type.h"
#include "testing/run.h"
#include "testing/service/stand_in_service.h"
#include "testing/service/test_authority.h"

namespace vamu::tunnel {
namespace {

using Json = nlohmann::ordered_json;
using testing::ScriptedAnswer;
using testing::StandInService;

// Filler after the signature is enough, as recognition looks only at the first bytes and the size:
// 8 + 24 = 32 bytes here, 4 + 24 = 28 for the JPEG.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(24, 'p');
const QByteArray kJpeg = QByteArray::fromHex("ffd8ffe0") + QByteArray(24, 'j');

TEST(ImageTypeTest, Signatures) {
    EXPECT_EQ(imageType(QByteArray::fromHex("89504e470d0a1a0a")), "image/png");
    EXPECT_EQ(imageType(kJpeg), "image/jpeg");
    EXPECT_EQ(imageType(QByteArray::fromHex("ffd8ff")), std::nullopt);  // under 8 bytes
    // 3 + (limit - 3) bytes is exactly the limit and passes; the next case is one byte longer and
    // does not.
    EXPECT_EQ(imageType(QByteArray::fromHex("ffd8ff") + QByteArray(kMaxImageBytes - 3, 0)),
              "image/jpeg");
    EXPECT_EQ(imageType(QByteArray::fromHex("ffd8ff") + QByteArray(kMaxImageBytes - 2, 0)),
              std::nullopt);
    // 16 bytes, so it is the signature that fails and not the size.
    EXPECT_EQ(imageType("GIF89a" + QByteArray(10, 0)), std::nullopt);
}

class DesktopApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::SharedAuthority& a = testing::sharedAuthority();
        service_ = std::make_unique<StandInService>(
            StandInService::Tls{a.cert.certificateFile, a.cert.keyFile, "localhost"});
        // Must equal the name in the certificate and the one the service accepts, or the handshake
        // fails.
        endpoint_.host = "localhost";
        endpoint_.port = service_->port();
        endpoint_.extraCaFile = a.ca->certificateFile();
    }
    std::unique_ptr<StandInService> service_;
    ServiceEndpoint endpoint_;
};

TEST_F(DesktopApiTest, ImageUploadIsMultipartWithFilePart) {
    service_->answer("/api/support-tickets/1/messages",
                     ScriptedAnswer{200, R"({"success": true})"});
    DesktopApi api(endpoint_);
    Json body = {{"hwid", "win-x"}, {"text", "hello"}};
    testing::run(api.call("/api/support-tickets/1/messages", {.body = body, .image = kPng}));
    const auto r = service_->requests().at(0);
    // No method was given; POST follows from the body.
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("content-type").rfind("multipart/form-data; boundary=", 0), 0u);
    // Keyed by name, so the order of the parts is left open. The three are the two body fields and
    // the picture.
    std::map<std::string, testing::FormPart> parts;
    for (const auto& p : r.parts) {
        parts[p.name] = p;
    }
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts["file"].filename, "image.png");
    EXPECT_EQ(parts["file"].contentType, "image/png");
    EXPECT_EQ(parts["file"].content, kPng.toStdString());
    EXPECT_EQ(parts["text"].content, "hello");
    EXPECT_EQ(parts["hwid"].content, "win-x");
}

TEST_F(DesktopApiTest, GifFailsBeforeAnythingIsSent) {
    DesktopApi api(endpoint_);
    EXPECT_THROW(testing::run(api.call("/x", {.image = "GIF89a" + QByteArray(10, 0)})),
                 FormatError);
    // The picture is refused before a connection matters: the service recorded nothing.
    EXPECT_TRUE(service_->requests().empty());
}

TEST_F(DesktopApiTest, SuccessRuleAndStatus) {
    service_->answer("/ok", ScriptedAnswer{200, R"({"success": true, "items": []})"});
    service_->answer("/no", ScriptedAnswer{200, R"({"success": false})"});
    service_->answer("/gone", ScriptedAnswer{410, R"({"success": true})"});
    DesktopApi api(endpoint_);
    EXPECT_EQ(testing::run(api.call("/ok", {}))["items"], Json::array());
    // A GET needs "success": true here as well, unlike one made with request().
    EXPECT_THROW(testing::run(api.call("/no", {})), FormatError);
    // The status decides, even though this body claims success.
    EXPECT_THROW(testing::run(api.call("/gone", {})), Failure);
    // The explicit method wins over the POST that the body would imply.
    testing::run(api.call("/ok", {.body = Json{{"a", 1}}, .method = "PATCH"}));
    EXPECT_EQ(service_->requests().back().method, "PATCH");
    EXPECT_EQ(service_->requests().back().header("content-type"), "application/json");
}

TEST_F(DesktopApiTest, PictureMustBeAnImage) {
    service_->answer("/pic", ScriptedAnswer{200, kJpeg.toStdString(), "image/jpeg"});
    // Status 200 with 13 bytes that carry neither signature.
    service_->answer("/notpic", ScriptedAnswer{200, "<html></html>", "text/html"});
    DesktopApi api(endpoint_);
    EXPECT_EQ(testing::run(api.picture("/pic", Json::object())), kJpeg);
    EXPECT_THROW(testing::run(api.picture("/notpic", Json::object())), FormatError);
    // An empty object is still a body, so the call is a POST.
    EXPECT_EQ(service_->requests().at(0).method, "POST");
}

}  // namespace
}  // namespace vamu::tunnel
