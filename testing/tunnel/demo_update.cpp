#include "testing/tunnel/demo_update.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/core/utils/hex.h"

namespace vamu::testing {

namespace {

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return vamu::lowerHex(digest, length);
}

// Single quotes keep the folder one word for the shell, whatever it holds.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // A single quote cannot be escaped inside single quotes, so it closes the word, adds an
        // escaped quote and opens the word again: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The detached Ed25519 signature of `message` with the key in `keyFile`; none without a key.
std::optional<std::string> signature(const std::string& keyFile, const std::string& message) {
    FILE* file = std::fopen(keyFile.c_str(), "r");
    if (!file) {
        return std::nullopt;
    }
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!key) {
        return std::nullopt;
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::string signed_(64, '\0');
    std::size_t length = signed_.size();
    // Ed25519 hashes the message itself, so the digest argument stays null and the whole message
    // goes into one EVP_DigestSign call. Its signature fills the 64 bytes.
    const bool ok =
        context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signed_.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    if (!ok) {
        return std::nullopt;
    }
    signed_.resize(length);
    return signed_;
}

}  // namespace

void answerUpdatePaths(StandInService& service, const std::string& folder) {
    std::string script =
        "#!/bin/sh\n"
        "# The demo's stand-in for the beta installer.\n"
        "date -u \"+%Y-%m-%dT%H:%M:%SZ installer ran\" >> " +
        quoted(folder + "/installer-ran.log") + "\nexit 0\n";
    // Eight MiB of comment lines, sent in paced slices: about three seconds of progress bar.
    const std::string line = "#" + std::string(62, '.') + "\n";
    // The padding follows exit 0, so the shell ends before it. A line is 64 bytes, so the script
    // stops at 8388608 bytes or at most 63 above.
    while (script.size() < (8u << 20)) {
        script += line;
    }
    const nlohmann::ordered_json manifest = {{"platform", "windows-x64"},
                                             {"channel", "beta"},
                                             {"version", "9.21"},
                                             {"sha256", sha256Hex(script)},
                                             {"bytes", script.size()}};
    // Kept as one string because the signature covers these exact bytes: what is served and what
    // is signed must not be dumped separately.
    const std::string manifestText = manifest.dump();
    service.answer("/downloads/windows-beta.json", ScriptedAnswer{200, manifestText});
    if (auto signed_ = signature(folder + "/manifest-key.pem", manifestText)) {
        service.answer("/downloads/windows-beta.json.sig",
                       ScriptedAnswer{200, *signed_, "application/octet-stream"});
    }
    ScriptedAnswer installer{200, script, "application/octet-stream"};
    installer.streamed = true;
    installer.announcedLength = script.size();
    installer.slicePause = std::chrono::milliseconds(24);
    service.answer("/downloads/Vamunet-Windows-x64-Beta-9.21-Setup.exe", installer);
}

}  // namespace vamu::testing
