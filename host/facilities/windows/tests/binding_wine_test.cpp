// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/facilities/binding.h"

namespace vamu::host {
namespace {

// The tests reach the credential directly under this name, so it must equal the one
// deviceBindingId uses; otherwise stored() finds nothing and the fixture cleans up nothing.
constexpr wchar_t kTarget[] = L"Vamunet/Windows/device-v1";

struct Stored {
    std::vector<unsigned char> blob;
    DWORD persist = 0;
};

// Reads the credential without going through deviceBindingId, so a test can compare what is stored
// with what was returned. A read that fails for whatever reason counts as absent.
std::optional<Stored> stored() {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(kTarget, CRED_TYPE_GENERIC, 0, &credential)) {
        return std::nullopt;
    }
    // Copied by pointer and length, since the blob is raw bytes without a terminator and CredFree
    // releases the memory it lies in.
    Stored out{
        {credential->CredentialBlob, credential->CredentialBlob + credential->CredentialBlobSize},
        credential->Persist};
    CredFree(credential);
    return out;
}

// Plants a blob of the caller's choice. CredWriteW replaces a credential of the same name and
// type, so a loop can call this again without deleting first.
bool store(std::vector<unsigned char> blob) {
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<LPWSTR>(kTarget);
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = blob.data();
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return CredWriteW(&credential, 0) != FALSE;
}

// Every case starts and ends without the credential: the user's store is wiped of it.
class BindingCredential : public ::testing::Test {
protected:
    // The result is ignored: deleting fails when the credential is absent, which is the state
    // wanted.
    void SetUp() override { CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0); }
    void TearDown() override { CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0); }
};

TEST_F(BindingCredential, FirstCallCreatesItAndLaterCallsReadTheSameBytes) {
    const auto id = deviceBindingId();
    ASSERT_TRUE(id);
    ASSERT_EQ(id->size(), 64u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos) << *id;

    const auto credential = stored();
    ASSERT_TRUE(credential);
    ASSERT_EQ(credential->blob.size(), kBindingBytes);
    EXPECT_EQ(credential->persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    unsigned char bytes[kBindingBytes];
    // The size assertion above keeps this copy within the fixed array.
    std::copy(credential->blob.begin(), credential->blob.end(), bytes);
    EXPECT_EQ(formatBindingId(bytes), *id);

    EXPECT_EQ(deviceBindingId(), id);
}

TEST_F(BindingCredential, ValueOfAnotherLengthFailsAndIsLeftAsItIs) {
    for (const std::size_t size : {std::size_t{16}, std::size_t{31}, std::size_t{33}}) {
        SCOPED_TRACE(size);
        const std::vector<unsigned char> blob(size, 0xA5);
        ASSERT_TRUE(store(blob));
        EXPECT_FALSE(deviceBindingId());
        const auto after = stored();
        ASSERT_TRUE(after);
        // A refused value must stay byte for byte; being replaced by a fresh one would show here.
        EXPECT_EQ(after->blob, blob);
    }
}

TEST_F(BindingCredential, RemovedCredentialIsCreatedAnewWithOtherBytes) {
    const auto first = deviceBindingId();
    ASSERT_TRUE(first);
    // Asserted, because a failed delete would leave the first value to be read again and the
    // comparison below would prove nothing.
    ASSERT_TRUE(CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0));
    const auto second = deviceBindingId();
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace vamu::host
