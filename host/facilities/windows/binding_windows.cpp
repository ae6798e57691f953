// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincred.h>
// clang-format on

#include <cstring>

#include "host/facilities/binding.h"

namespace vamu::host {

namespace {

constexpr wchar_t kBindingTarget[] = L"Vamunet/Windows/device-v1";

// Missing is the one outcome after which deviceBindingId creates a value. Failed keeps it from
// writing over a credential that exists but could not be used.
enum class Read { Taken, Missing, Failed };

// Fills `bytes` only when it returns Taken; otherwise they stay as the caller set them.
Read readCredential(unsigned char (&bytes)[kBindingBytes]) {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(kBindingTarget, CRED_TYPE_GENERIC, 0, &credential)) {
        return GetLastError() == ERROR_NOT_FOUND ? Read::Missing : Read::Failed;
    }
    // A value of another length is somebody else's or damaged; it is reported, never repaired.
    const bool fits =
        credential->CredentialBlobSize == kBindingBytes && credential->CredentialBlob != nullptr;
    if (fits) {
        std::memcpy(bytes, credential->CredentialBlob, kBindingBytes);
    }
    // Wiped before CredFree, because the blob belongs to the block that call releases and must not
    // be touched afterwards.
    if (credential->CredentialBlob != nullptr) {
        SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    }
    CredFree(credential);
    return fits ? Read::Taken : Read::Failed;
}

// The new value stays in `bytes`, so the caller formats it without reading the credential back.
bool createCredential(unsigned char (&bytes)[kBindingBytes]) {
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(kBindingBytes),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        return false;
    }
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<LPWSTR>(kBindingTarget);
    credential.CredentialBlobSize = static_cast<DWORD>(kBindingBytes);
    credential.CredentialBlob = bytes;
    // Survives logoff and reboot, for this user on this machine only.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return CredWriteW(&credential, 0) != FALSE;
}

}  // namespace

// Returns nothing when reading failed, or when no credential existed and none could be stored.
std::optional<std::string> deviceBindingId() {
    unsigned char bytes[kBindingBytes] = {};
    std::optional<std::string> id;
    const Read read = readCredential(bytes);
    if (read == Read::Taken || (read == Read::Missing && createCredential(bytes))) {
        id = formatBindingId(bytes);
    }
    // Reached on success and failure alike; unlike a plain memset, this call is not optimised
    // away.
    SecureZeroMemory(bytes, sizeof bytes);
    return id;
}

}  // namespace vamu::host
