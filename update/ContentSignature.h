// ContentSignature: the Ed25519 keys and detached signatures of published content
// (file lists, archive descriptions and statements), on OpenSSL's EVP interface.
// Nothing here is home-made crypto: signing, verifying (constant time) and hashing
// are the library's; this file only moves keys and signatures in and out of text.
//
// Text forms:
// - a public key: the 32 raw bytes in base64 (44 characters), the form a build
//   setting or config.json carries;
// - a signature file ({name}.sig): the 64-byte signature in base64 (88 characters)
//   on one line; white space around it is ignored, anything else refuses it;
// - a secret key: PKCS#8 PEM, the form OpenSSL's own tools read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace lumo::content_signature {

constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;
// A signature file is tiny; anything longer is refused before it is read whole.
constexpr size_t kMaxSignatureFileBytes = 1024;

using PublicKey = std::array<uint8_t, kPublicKeyBytes>;
using Signature = std::array<uint8_t, kSignatureBytes>;

// Strict base64 (standard alphabet, "=" padding only at the end, unused bits zero):
// there is exactly one text for each byte string. Nullopt for anything else.
std::optional<std::string> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);

// The public key from its text form; surrounding white space is ignored.
std::optional<PublicKey> ParsePublicKey(std::string_view text);
std::string FormatPublicKey(const PublicKey& key);

// A signature file's signature; nullopt when it is not exactly one base64 signature.
std::optional<Signature> ParseSignatureFile(std::string_view text);
// The file's text: the signature in base64 and "\n".
std::string FormatSignatureFile(const Signature& signature);

// Whether `signature` is `key`'s signature over exactly `bytes`.
bool Verify(const PublicKey& key, std::string_view bytes, const Signature& signature);

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

// The publisher's half: a secret key, made here or read from its PEM file.
class SecretKey {
public:
    static std::optional<SecretKey> Generate(std::string* why = nullptr);
    // Nullopt (with a reason) unless `pem` holds an Ed25519 private key.
    static std::optional<SecretKey> FromPem(std::string_view pem, std::string* why = nullptr);

    std::string ToPem() const;
    PublicKey Public() const;
    Signature Sign(std::string_view bytes) const;

private:
    struct Free {
        void operator()(evp_pkey_st* key) const;
    };
    explicit SecretKey(evp_pkey_st* key);
    std::shared_ptr<evp_pkey_st> m_key;
};

}  // namespace lumo::content_signature
