#pragma once
// SHA-256 digests as text.
#include <string>
#include <string_view>

namespace storage {

// The digest of `bytes` as 64 lowercase hexadecimal digits, two per byte in byte order.
std::string Sha256Hex(std::string_view bytes);

// Loads the digest library's implementation (its first use reads its configuration and sets
// up its providers: milliseconds), so that a program can pay for it before its first frame.
void PrepareDigests();

}  // namespace storage
