// The update check against the local HTTPS service: what it finds, what it shows, and the
// optional signed manifest.

#include <openssl/evp.h>

#include "app/core/utils/hex.h"
#include "app/features/windows/windows_update/file_digest.h"
#include "app/features/windows/windows_update/tests/update_fixture.h"

namespace vamu::update::testing {
namespace {

// The expected text is the published SHA-256 of the three bytes "abc". A missing file must give no
// value, not the digest of empty input.
TEST(FileDigest, KnownVectorAndMissingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abc"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    // Closing writes out the buffered bytes, which sha256File then reads through a handle of its
    // own.
    f.close();
    EXPECT_EQ(sha256File(path), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256File(dir.filePath(QStringLiteral("missing"))), std::nullopt);
}

using UpdateCheck = UpdateFixture;

// The update folder holds no installer here, so the check sets the release but leaves
// installerFile empty. Even a manual check shows no message when it finds something newer.
TEST_F(UpdateCheck, ANewerReleaseIsFoundAndNothingIsShown) {
    serveManifest(manifest());
    vamu::testing::run(updates->checkWindowsUpdate(true));
    ASSERT_TRUE(updates->release);
    EXPECT_EQ(*updates->release, release());
    EXPECT_FALSE(updates->installerFile);
    EXPECT_FALSE(updates->updateMessage);
    EXPECT_FALSE(updates->updateBusy);
}

TEST_F(UpdateCheck, ManualCheckWithNothingNewerSaysUpToDate) {
    // 9.20 has to count as not newer while 9.21 does elsewhere, so these tests depend on the
    // client's own version lying between the two.
    serveManifest(manifest("9.20"));
    vamu::testing::run(updates->checkWindowsUpdate(true));
    EXPECT_FALSE(updates->release);
    EXPECT_EQ(message(), QStringLiteral("Up to date"));
    // The same controller is checked again after the switch, so the language has to be read at
    // each check and not once at construction.
    fieldsOf(*tunnel).preferences.burmese = true;
    vamu::testing::run(updates->checkWindowsUpdate(true));
    EXPECT_EQ(message(), QStringLiteral("နောက်ဆုံးဗားရှင်းပါ"));
    // The automatic check finds the same and says nothing more.
    updates->updateMessage.reset();
    vamu::testing::run(updates->checkWindowsUpdate());
    EXPECT_FALSE(updates->updateMessage);
}

// A manifest the check cannot use: a manual check says so, an automatic one is silent, and
// both leave what the last good check found.
TEST_F(UpdateCheck, FailuresShowOnlyForAManualCheck) {
    Json wrongPlatform = Json::parse(manifest());
    wrongPlatform["platform"] = "windows-arm64";
    std::string padded = manifest();
    // The spaces go in before the closing brace, where JSON allows them, so the text still parses
    // and only its size is wrong. The count tops it up to 8193 bytes, one more than the largest
    // size accepted below.
    padded.insert(padded.size() - 1, std::string(8193 - padded.size(), ' '));
    ASSERT_EQ(padded.size(), 8193u);
    const struct {
        const char* name;
        ScriptedAnswer answer;
    } cases[] = {
        {"8193 bytes", ScriptedAnswer{200, padded}},
        {"wrong platform", ScriptedAnswer{200, wrongPlatform.dump()}},
        {"not UTF-8", ScriptedAnswer{200, "{\"platform\": \"windows-x64\xff\"}"}},
        {"not JSON", ScriptedAnswer{200, "<html>"}},
        {"status 500", ScriptedAnswer{500, manifest()}},
        {"redirect", ScriptedAnswer{302, "", "text/plain", {{"Location", "/elsewhere"}}}},
        {"missing", ScriptedAnswer{404, "{}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts with a good check and a matching installer on disk. Without them there
        // would be no release and no file for the failing checks to preserve.
        serveManifest(manifest());
        writeFile(target(), installer);
        vamu::testing::run(updates->checkWindowsUpdate());
        ASSERT_TRUE(updates->installerFile);

        service->answer("/downloads/windows-beta.json", c.answer);
        // The automatic check goes before the manual one, whose message would otherwise hide
        // whether this one kept silent. From the second round on, the message left by the round
        // before must also be gone by now.
        vamu::testing::run(updates->checkWindowsUpdate());
        EXPECT_FALSE(updates->updateMessage);
        EXPECT_EQ(updates->release, release());
        EXPECT_EQ(updates->installerFile, target());
        vamu::testing::run(updates->checkWindowsUpdate(true));
        EXPECT_EQ(message(), QStringLiteral("Update check unavailable"));
        EXPECT_EQ(updates->release, release());
        EXPECT_EQ(updates->installerFile, target());
        EXPECT_FALSE(updates->updateBusy);
    }
    // 8192 bytes are still a manifest.
    std::string full = manifest();
    // The same padding to exactly 8192 bytes pins the limit from the other side: 8192 passes, 8193
    // fails.
    full.insert(full.size() - 1, std::string(8192 - full.size(), ' '));
    serveManifest(full);
    vamu::testing::run(updates->checkWindowsUpdate(true));
    EXPECT_FALSE(updates->updateMessage);
    EXPECT_EQ(updates->release, release());
}

TEST_F(UpdateCheck, AVerifiedInstallerFromAnEarlierRunIsOfferedAndAStaleOneIsNot) {
    serveManifest(manifest());
    std::string changed = installer;
    // One flipped bit keeps the size the same, so only the digest can tell this file from the
    // right one.
    changed[1000] = static_cast<char>(changed[1000] ^ 1);
    writeFile(target(), changed);
    vamu::testing::run(updates->checkWindowsUpdate());
    EXPECT_TRUE(updates->release);
    EXPECT_FALSE(updates->installerFile);

    // The file is put right under the same update object, so the second check has to look at the
    // disk again and not reuse its first finding.
    writeFile(target(), installer);
    vamu::testing::run(updates->checkWindowsUpdate());
    EXPECT_EQ(updates->installerFile, target());
}

TEST_F(UpdateCheck, ASecondOperationWhileOneRunsDoesNothing) {
    ScriptedAnswer stalled{200, manifest()};
    stalled.streamed = true;
    // No byte of the body is sent, which keeps the first check waiting while the other operations
    // are tried.
    stalled.stallAfter = 0;
    serveManifest(manifest());
    service->answer("/downloads/windows-beta.json", stalled);
    bool first = false;
    auto check = [&]() -> async::Task<void> {
        co_await updates->checkWindowsUpdate(true);
        first = true;
    };
    // The check runs up to its first wait inside this call, so the busy flag is expected before
    // the event loop has turned.
    async::spawn(check());
    EXPECT_TRUE(updates->updateBusy);
    // Both calls must finish while the first check still hangs. The flag staying set shows that
    // they did not clear it on their way out, and the absent partial file that no download began.
    vamu::testing::run(updates->checkWindowsUpdate(true));
    vamu::testing::run(updates->downloadWindowsUpdate(release()));
    EXPECT_TRUE(updates->updateBusy);
    EXPECT_FALSE(QFile::exists(target() + ".part"));
    EXPECT_FALSE(first);
    // The head limit or the silence limit ends it, whichever applies by then.
    clock.advance(std::chrono::seconds(20));
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return first; }));
    EXPECT_EQ(message(), QStringLiteral("Update check unavailable"));
    EXPECT_FALSE(updates->updateBusy);
}

// ---- the signed manifest

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Makes a fresh key pair on each call, so two calls give keys that do not verify each other's
// signatures. The caller owns the result; the generating context can go once the key exists.
Key newKey() {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EXPECT_EQ(EVP_PKEY_keygen_init(context), 1);
    EXPECT_EQ(EVP_PKEY_keygen(context, &key), 1);
    EVP_PKEY_CTX_free(context);
    return Key(key);
}

std::string publicHex(const Key& key) {
    unsigned char raw[32];
    // The length goes in as the room in the buffer and comes back as the bytes written, 32 for
    // Ed25519.
    std::size_t length = sizeof raw;
    EXPECT_EQ(EVP_PKEY_get_raw_public_key(key.get(), raw, &length), 1);
    return lowerHex(raw, length);
}

// Signs the message in one call with a null digest type, the counterpart of what manifestSigned
// verifies. The result is the 64 raw bytes, served as they are and not as hex.
std::string sign(const Key& key, const std::string& message) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EXPECT_EQ(EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key.get()), 1);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    EXPECT_EQ(
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()),
        1);
    EVP_MD_CTX_free(context);
    return signature;
}

// The manifest stays valid throughout and only its signature varies, so a refused case can be put
// down to the signature alone.
TEST_F(UpdateCheck, ASignedManifestNeedsItsSignatureWhenAKeyIsSet) {
    const Key key = newKey();
    const Key other = newKey();
    const std::string body = manifest();
    serveManifest(body);
    const struct {
        const char* name;
        std::optional<std::string> signature;  // none: no signature file
        bool accepted;
    } cases[] = {
        {"right", sign(key, body), true},
        {"other key", sign(other, body), false},
        {"other bytes", sign(key, body + " "), false},
        {"one bit",
         [&] {
             std::string s = sign(key, body);
             // The length stays 64, so this case gets past the size check and fails in the
             // verification itself. The one with an added byte has 65 and is refused before that.
             s[10] = static_cast<char>(s[10] ^ 1);
             return s;
         }(),
         false},
        {"too long", sign(key, body) + "x", false},
        {"missing", std::nullopt, false},
    };
    UpdateSetup keyed;
    keyed.manifestKey = publicHex(key);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new update part: a failed check keeps the release found earlier, so
        // the accepted first case would make the later ones look accepted too. The setup is passed
        // by value and can be used again.
        makeUpdates(keyed);
        service->answer("/downloads/windows-beta.json.sig",
                        c.signature ? ScriptedAnswer{200, *c.signature, "application/octet-stream"}
                                    : ScriptedAnswer{404, "{}"});
        vamu::testing::run(updates->checkWindowsUpdate(true));
        EXPECT_EQ(updates->release.has_value(), c.accepted);
        EXPECT_EQ(message(), c.accepted ? QString() : QStringLiteral("Update check unavailable"));
    }
    // With no key the signature is not even fetched.
    makeUpdates({});
    // The service outlives makeUpdates and still lists the requests of the cases above, so only
    // the growth counts: one more request, for the manifest.
    const auto before = service->requests().size();
    vamu::testing::run(updates->checkWindowsUpdate(true));
    EXPECT_TRUE(updates->release);
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().path, "/downloads/windows-beta.json");
}

}  // namespace
}  // namespace vamu::update::testing
