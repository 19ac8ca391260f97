/*
 * Turns a password into Base64 text and back, and derives the keyed hash of a password. A cipher
 * exists only once FromBase64Key has accepted its key; Encrypt then puts a random IV in front of
 * the ciphertext, and Decrypt cuts that IV off again to start the same chain. Both go through the
 * Base64 helpers, whose strict decoder also decides whether a text can be ciphertext at all. Calls
 * share nothing but the key, and each one makes its own OpenSSL context.
 */
#include "app/accounts/CredentialsCipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

namespace Vantor::Accounts {

namespace {

constexpr int kBlock = 16;

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

}  // namespace

std::string Base64Encode(const std::string& bytes) {
    // Every three bytes become four characters, rounded up: 16 bytes give 4 * (18 / 3) = 24.
    // EVP_EncodeBlock also writes a NUL, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), Bytes(bytes),
                                        static_cast<int>(bytes.size()));
    out.resize(written < 0 ? 0 : static_cast<size_t>(written));
    return out;
}

std::optional<std::string> Base64Decode(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            // '=' may stand in the last two places only; the padding test below then refuses a
            // letter after it, as in "AB=C".
            if (i + 2 < text.size()) return std::nullopt;
            ++padding;
        } else if (padding > 0 || !IsBase64Char(c)) {
            return std::nullopt;
        }
    }
    // 24 characters ending in "==" decode to 18 bytes; the two padding bytes are cut off below,
    // which leaves 16.
    std::string out(3 * (text.size() / 4), '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), Bytes(text),
                                        static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    // The decoded length includes the bytes that stand for the padding.
    out.resize(static_cast<size_t>(written) - padding);
    return out;
}

std::optional<CredentialsCipher> CredentialsCipher::FromBase64Key(const std::string& keyBase64) {
    auto key = Base64Decode(keyBase64);
    // The cipher calls take the key as a bare pointer without a length, so the size has to be
    // settled here.
    if (!key || key->size() != kBlock) return std::nullopt;
    return CredentialsCipher(std::move(*key));
}

std::string CredentialsCipher::Encrypt(const std::string& password) const {
    std::string iv(kBlock, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), kBlock) != 1) return "";
    const CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, Bytes(m_key), Bytes(iv)) != 1)
        return "";
    // Padding adds 1 to 16 bytes, so one spare block is enough. A 5-byte password gives length 0
    // and tail 16; with the IV that makes 32 bytes, or 44 Base64 characters.
    std::vector<unsigned char> out(password.size() + kBlock);
    int length = 0;
    int tail = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &length, Bytes(password),
                          static_cast<int>(password.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + length, &tail) != 1)
        return "";
    return Base64Encode(iv + std::string(reinterpret_cast<const char*>(out.data()),
                                         static_cast<size_t>(length + tail)));
}

std::string CredentialsCipher::Decrypt(const std::string& input) const {
    const auto raw = Base64Decode(input);
    // The shortest ciphertext is the IV plus one padded block, 32 bytes. Text of another shape,
    // such as a plain password, comes back unchanged.
    if (!raw || raw->size() < 2 * kBlock || raw->size() % kBlock != 0) return input;
    const CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, Bytes(m_key), Bytes(*raw)) != 1)
        return input;
    const std::string body = raw->substr(kBlock);
    std::vector<unsigned char> out(body.size() + kBlock);
    int length = 0;
    int tail = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &length, Bytes(body),
                          static_cast<int>(body.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out.data() + length, &tail) != 1)
        return input;
    return std::string(reinterpret_cast<const char*>(out.data()),
                       static_cast<size_t>(length + tail));
}

std::string LowerCase(const std::string& text) {
    auto unicode = icu::UnicodeString::fromUTF8(text);
    // The root locale keeps the result the same on every device; under a Turkish locale "I" would
    // become a dotless i and change the hash.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string HashPassword(const std::string& email, const std::string& password) {
    const std::string key = LowerCase(email);
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                   Bytes(password), password.size(), digest, sizeof digest, &length))
        return "";
    return Base64Encode(std::string(reinterpret_cast<const char*>(digest), length));
}

}  // namespace Vantor::Accounts
