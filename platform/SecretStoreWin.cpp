#include "SecretStore.h"

#include <vector>

#include <windows.h>

#include <wincred.h>

#include "WinText.h"

// The password in the user's Windows credential store: one generic credential per account,
// named after the program and the account, kept on this machine for this user only.
namespace platform {

namespace {

constexpr char kTargetPrefix[] = "com.orvanta.velmor:";

std::wstring TargetName(const std::string& account)
{
    return WideFromUtf8(kTargetPrefix + account);
}

class CredentialStore final : public ISecretStore {
public:
    // An empty secret leaves nothing to keep: the account's credential goes.
    bool Store(const std::string& account, const std::string& secret) override
    {
        std::wstring target = TargetName(account);
        if (secret.empty())
            return CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND;
        if (secret.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE)
            return false;
        std::wstring user = WideFromUtf8(account);
        std::vector<BYTE> blob(secret.begin(), secret.end());
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.UserName = user.data();
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = blob.data();
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        bool stored = CredWriteW(&credential, 0) != FALSE;
        SecureZeroMemory(blob.data(), blob.size());
        return stored;
    }

    std::optional<std::string> Lookup(const std::string& account) override
    {
        PCREDENTIALW credential = nullptr;
        if (!CredReadW(TargetName(account).c_str(), CRED_TYPE_GENERIC, 0, &credential))
            return std::nullopt;
        std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
        SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
        CredFree(credential);
        return secret;
    }
};

} // namespace

std::unique_ptr<ISecretStore> OpenDesktopSecretStore(std::string*)
{
    return std::make_unique<CredentialStore>();
}

} // namespace platform
