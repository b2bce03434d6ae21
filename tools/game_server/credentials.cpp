/*
 * Makes and checks secrets with OpenSSL: random values, salted SHA-256 hashes and HMAC tokens.
 * RandomHex and SocialToken share Hex for their text form, and VerifySocialToken rebuilds the
 * expected token and compares it whole. A failed random or hash call throws, so callers get no
 * partial result.
 */
#include "credentials.h"

#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace game_server {

namespace {

// High nibble first: the byte 0x2f becomes "2f", and n bytes give 2n characters.
std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> RandomBytes(std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) throw std::runtime_error("no random bytes");
  return out;
}

std::string RandomHex(std::size_t bytes) {
  auto raw = RandomBytes(bytes);
  return Hex(raw.data(), raw.size());
}

std::vector<std::uint8_t> HashPassword(std::span<const std::uint8_t> salt, std::string_view password) {
  // Sized for the largest digest; n receives the real length, 32 for SHA-256, and the vector is
  // cut to it.
  std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, salt.data(), salt.size()) == 1 &&
                  EVP_DigestUpdate(ctx, password.data(), password.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx, out.data(), &n) == 1;
  // Freed before the throw so a failed step does not leak the context; null is accepted here.
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("hash failed");
  out.resize(n);
  return out;
}

bool SameHash(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool SameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string SocialToken(std::string_view secret, std::string_view social_id) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(social_id.data()), social_id.size(), mac, &n);
  return std::string(social_id) + "." + Hex(mac, n);
}

bool VerifySocialToken(std::string_view secret, std::string_view social_id, std::string_view token) {
  // HMAC accepts an empty key, so without this check an empty secret would still verify tokens.
  if (secret.empty() || social_id.empty()) return false;
  const std::string expected = SocialToken(secret, social_id);
  return expected.size() == token.size() && CRYPTO_memcmp(expected.data(), token.data(), token.size()) == 0;
}

}  // namespace game_server
