/*
 * Wraps OpenSSL calls so that callers deal in strings instead of buffers and return codes. Random
 * values, hashes, MACs and derived keys come back as raw bytes, which may contain zero bytes, and
 * are turned into text by the Base64 or hex encoders. A failing OpenSSL call in these throws,
 * whereas malformed text given to the decoder yields an empty string. The functions share no state
 * of their own.
 */
#include "emulator/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace Vantor::Emulator::Crypto {

std::string RandomBytes(size_t count) {
    std::string out(count, '\0');
    // A count of zero skips the generator and gives an empty string.
    if (count > 0 &&
        RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("random generator failed");
    }
    return out;
}

std::string RandomToken(size_t count) {
    return Base64UrlEncode(RandomBytes(count));
}

std::string RandomCode(size_t length) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // 252 is the largest multiple of 36 below 256: rejecting bytes above it keeps the draw uniform.
    std::string code;
    while (code.size() < length) {
        // Twice the needed bytes are drawn per round, so one round is nearly always enough even
        // when some are rejected; the outer loop covers the rest. A byte of 40 gives 40 % 36 = 4,
        // the letter E.
        for (unsigned char byte : RandomBytes(length * 2)) {
            if (byte < 252 && code.size() < length) code.push_back(alphabet[byte % 36]);
        }
    }
    return code;
}

std::string Sha256(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("digest failed");
    }
    // The length is passed on because the buffer has room for the longest digest, while SHA-256
    // fills just 32 bytes.
    return {reinterpret_cast<const char*>(digest.data()), length};
}

std::string HmacSha256(std::string_view key, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    size_t length = 0;
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                  reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac.data(),
                  mac.size(), &length) == nullptr) {
        throw std::runtime_error("mac failed");
    }
    return {reinterpret_cast<const char*>(mac.data()), length};
}

std::string Pbkdf2Sha256(std::string_view secret, std::string_view salt, int iterations) {
    // The output is fixed at 32 bytes. To check a secret against a stored result, the same salt
    // and iteration count must be given again.
    std::string out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1) {
        throw std::runtime_error("key derivation failed");
    }
    return out;
}

std::string Base64UrlEncode(std::string_view data) {
    // Four characters for each started group of three bytes, plus one for the zero byte
    // EVP_EncodeBlock adds at the end. One byte needs 4 * ((1 + 2) / 3) + 1 = 5, of which the
    // resize keeps 4 and the padding loop 2.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(data.data()),
                                       static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(length));
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return out;
}

std::string Base64UrlDecode(std::string_view text) {
    std::string standard(text);
    // Only the URL-safe alphabet is accepted: the standard characters and explicit padding are
    // refused, so they cannot serve as a second spelling of the same bytes.
    for (char& c : standard) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        else if (c == '+' || c == '/' || c == '=')
            return {};
    }
    // Restores the padding that encoding dropped: 2 characters need 2, 3 need 1, 4 need none. A
    // remainder of 1 would need 3, which no encoding produces.
    const size_t padding = (4 - standard.size() % 4) % 4;
    if (padding == 3) return {};
    standard.append(padding, '=');
    std::string out(standard.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(standard.data()),
                                       static_cast<int>(standard.size()));
    // An empty result can mean malformed or empty input; a caller that must tell them apart has to
    // look at the text.
    if (length < 0) return {};
    // EVP_DecodeBlock counts the padding bytes as data.
    out.resize(static_cast<size_t>(length) - padding);
    return out;
}

std::string HexEncode(std::string_view data) {
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    // Read as unsigned, since a negative char would index outside the digits; 0xAF gives "af".
    for (unsigned char byte : data) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // CRYPTO_memcmp takes the same time wherever the contents differ, so timing does not reveal
    // how many bytes match. It needs equal lengths, and the length itself is not hidden.
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace Vantor::Emulator::Crypto
