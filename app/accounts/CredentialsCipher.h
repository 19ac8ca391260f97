#pragma once
// The cipher and the keyed hash of the shared credentials, as every studio app on the device
// computes them.
//
// Encrypt: AES-128-CBC with PKCS#7 padding under a 16-byte key and a fresh random IV per call;
// the text is Base64 (standard, padded) of IV + ciphertext. Decrypt gives its input back on any
// failure. Hash: HMAC-SHA256 keyed by the Unicode lower-cased address, Base64.

#include <optional>
#include <string>

namespace Vantor::Accounts {

class CredentialsCipher {
  public:
    // nullopt unless `keyBase64` decodes to exactly 16 bytes.
    static std::optional<CredentialsCipher> FromBase64Key(const std::string& keyBase64);

    // "" when the random IV or the cipher is unavailable.
    std::string Encrypt(const std::string& password) const;
    std::string Decrypt(const std::string& input) const;

  private:
    explicit CredentialsCipher(std::string key) : m_key(std::move(key)) {}
    std::string m_key;  // 16 raw bytes
};

std::string HashPassword(const std::string& email, const std::string& password);
// Full Unicode lower-casing of UTF-8 text (root locale); invalid bytes become U+FFFD.
std::string LowerCase(const std::string& text);

std::string Base64Encode(const std::string& bytes);
// nullopt for text that is not padded standard Base64.
std::optional<std::string> Base64Decode(const std::string& text);

}  // namespace Vantor::Accounts
