/*
 * Converts Ed25519 keys and signatures between raw bytes and text, and signs, verifies and hashes
 * through OpenSSL. Parsing runs through one strict base64 decoder and a fixed-length check, so
 * callers get either a complete array or nullopt. OpenSSL keeps its errors in a queue per thread;
 * the functions here read or clear it after failures so that an old entry is not taken for the
 * reason of a later one.
 */
#include "update/ContentSignature.h"

#include <algorithm>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace lumo::content_signature {
namespace {

// The order must match the ranges in Sextet, which computes the reverse mapping.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Returns a view into the caller's text, which must outlive it.
std::string_view TrimSpace(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::string OpenSslError() {
    // Takes the earliest queued error, usually the root cause, and drops the rest.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "no reason given";
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

// Frees the context on every way out. The allocation can fail, so users test ctx before use;
// freeing null is harmless. Copying an MdCtx would free the context twice.
struct MdCtx {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~MdCtx() { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
    // Empty text passes and decodes to an empty string; callers that need a length check it
    // themselves.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts only in the last two places of the last group. An "=" elsewhere falls
            // through to Sextet, which refuses it.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return std::nullopt;  // data after padding
            v[k] = Sextet(c);
            if (v[k] < 0) return std::nullopt;
        }
        // Four 6-bit values make 24 bits. "TQ==" gives 19 and 16, so n is 0x4D0000 and one byte,
        // 0x4D, comes out. "TR==" gives 0x4D1000, whose leftover bits are not zero, so it is
        // refused.
        uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        // The bits padding leaves over must be zero, so that each byte string has one text.
        if ((pad == 1 && (n & 0xff)) || (pad == 2 && (n & 0xffff))) return std::nullopt;
        out.push_back(static_cast<char>(n >> 16));
        if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xff));
        if (pad < 1) out.push_back(static_cast<char>(n & 0xff));
    }
    return out;
}

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    // Room for the exact result, as every started group of three bytes takes four characters: 32
    // bytes need 44 and 64 need 88.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        size_t left = bytes.size() - i;
        // The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
        // extend its sign into the upper bits of n.
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (left > 1) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (left > 2) n |= uint32_t(uint8_t(bytes[i + 2]));
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(left > 1 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back(left > 2 ? kAlphabet[n & 63] : '=');
    }
    return out;
}

namespace {

// Exactly N bytes in base64, white space around ignored.
template <size_t N>
std::optional<std::array<uint8_t, N>> DecodeExactly(std::string_view text) {
    auto raw = DecodeBase64(TrimSpace(text));
    if (!raw || raw->size() != N) return std::nullopt;
    std::array<uint8_t, N> out;
    std::copy(raw->begin(), raw->end(), out.begin());
    return out;
}

}  // namespace

std::optional<PublicKey> ParsePublicKey(std::string_view text) { return DecodeExactly<kPublicKeyBytes>(text); }

std::string FormatPublicKey(const PublicKey& key) {
    return EncodeBase64(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

std::optional<Signature> ParseSignatureFile(std::string_view text) {
    // The limit applies before trimming, so surrounding white space counts towards it.
    if (text.size() > kMaxSignatureFileBytes) return std::nullopt;
    return DecodeExactly<kSignatureBytes>(text);
}

std::string FormatSignatureFile(const Signature& signature) {
    return EncodeBase64(std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size())) + "\n";
}

bool Verify(const PublicKey& key, std::string_view bytes, const Signature& signature) {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
    if (!pkey) {
        ERR_clear_error();
        return false;
    }
    MdCtx md;
    // No digest is named because Ed25519 does its own hashing, and it takes the message in a
    // single call. Only a result of 1 is acceptance: a mismatch gives 0 and other errors may be
    // negative.
    bool ok = md.ctx && EVP_DigestVerifyInit(md.ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
              EVP_DigestVerify(md.ctx, signature.data(), signature.size(),
                               reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
    // The context keeps its own reference to the key, so releasing ours before md goes out of
    // scope is fine.
    EVP_PKEY_free(pkey);
    ERR_clear_error();
    return ok;
}

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed hash yields an empty string, which can't pass for a 64-digit digest.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

// ---------------------------------------------------------------- secret keys

void SecretKey::Free::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

// Takes ownership of the key. Copies of a SecretKey share it, and the last one frees it.
SecretKey::SecretKey(evp_pkey_st* key) : m_key(key, Free{}) {}

std::optional<SecretKey> SecretKey::Generate(std::string* why) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) {
        if (why) *why = "cannot make a key: " + OpenSslError();
        return std::nullopt;
    }
    return SecretKey(key);
}

std::optional<SecretKey> SecretKey::FromPem(std::string_view pem, std::string* why) {
    // The BIO reads the caller's memory in place, without a copy, so it is used up and freed
    // before returning.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key) {
        if (why) *why = "not a PEM private key (" + OpenSslError() + ")";
        return std::nullopt;
    }
    // PEM can carry other key types, such as RSA. No SecretKey owns the key yet, so it must be
    // freed by hand here.
    if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        if (why) *why = "not an Ed25519 key";
        return std::nullopt;
    }
    return SecretKey(key);
}

std::string SecretKey::ToPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string out;
    // No cipher is given, so the secret key is written unencrypted. The result is empty when
    // writing fails.
    if (bio && PEM_write_bio_PrivateKey(bio, m_key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        long n = BIO_get_mem_data(bio, &data);
        // The data pointer belongs to the BIO, so the text is copied out before the BIO is freed.
        if (n > 0) out.assign(data, static_cast<size_t>(n));
    }
    BIO_free(bio);
    return out;
}

PublicKey SecretKey::Public() const {
    PublicKey key{};
    size_t length = key.size();
    EVP_PKEY_get_raw_public_key(m_key.get(), key.data(), &length);
    return key;
}

Signature SecretKey::Sign(std::string_view bytes) const {
    Signature signature{};
    // Goes in as the room available and comes back as the length written.
    size_t length = signature.size();
    MdCtx md;
    if (!md.ctx || EVP_DigestSignInit(md.ctx, nullptr, nullptr, nullptr, m_key.get()) != 1 ||
        EVP_DigestSign(md.ctx, signature.data(), &length, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size()) != 1)
        signature.fill(0);  // verifies against nothing
    ERR_clear_error();
    return signature;
}

}  // namespace lumo::content_signature
