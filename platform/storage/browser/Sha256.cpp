// SHA-256 in the browser build: the small BSD message-digest library, so a save's digest
// is the same bytes as on desktop.
#include "platform/storage/Sha256.h"

#include <sha2.h>

#include <cstdint>

namespace storage {

void PrepareDigests() {}  // nothing to set up here

std::string Sha256Hex(std::string_view bytes) {
    SHA2_CTX context;
    SHA256Init(&context);
    SHA256Update(&context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256Final(digest, &context);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * SHA256_DIGEST_LENGTH);
    for (std::uint8_t b : digest) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 0x0f]);
    }
    return text;
}

}  // namespace storage
