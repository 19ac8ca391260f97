#pragma once
// Small wrappers over OpenSSL EVP for the emulator: random values, hashes, MACs and encodings.

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantor::Emulator::Crypto {

std::string RandomBytes(size_t count);
// URL-safe Base64 without padding of `count` random bytes.
std::string RandomToken(size_t count);
// `length` characters drawn uniformly from A-Z and 0-9.
std::string RandomCode(size_t length);

std::string Sha256(std::string_view data);
std::string HmacSha256(std::string_view key, std::string_view data);
std::string Pbkdf2Sha256(std::string_view secret, std::string_view salt, int iterations);

std::string Base64UrlEncode(std::string_view data);
// Empty on malformed input.
std::string Base64UrlDecode(std::string_view text);
std::string HexEncode(std::string_view data);

bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace Vantor::Emulator::Crypto
