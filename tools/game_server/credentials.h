#pragma once

// Account secrets: random server-issued passwords, salted hashes of them
// (the password itself is never stored), and the verifiable tokens of the
// local social-login stand-in.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace game_server {

// `bytes` bytes from OpenSSL's cryptographic source, as lower-case hex.
std::string RandomHex(std::size_t bytes);
std::vector<std::uint8_t> RandomBytes(std::size_t bytes);

// SHA-256 of salt + password. The password is a 128-bit random value the
// server issued, not a human one, so a slow key-derivation function would
// only spend the login's time budget.
std::vector<std::uint8_t> HashPassword(std::span<const std::uint8_t> salt, std::string_view password);
bool SameHash(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
// Compares two secrets in time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

// Social tokens: "<social id>.<hex HMAC-SHA256(secret, social id)>". An empty
// secret verifies nothing.
std::string SocialToken(std::string_view secret, std::string_view social_id);
bool VerifySocialToken(std::string_view secret, std::string_view social_id, std::string_view token);

}  // namespace game_server
