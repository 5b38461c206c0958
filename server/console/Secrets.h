#pragma once
// Passwords (Argon2id) and the random tokens sessions, CSRF checks and one-time passwords use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// Random bytes from the kernel; never a seeded generator.
std::string RandomBytes(size_t count);
// `bytes` random bytes as unpadded base64url (43 characters for 32 bytes).
std::string RandomToken(size_t bytes = 32);
// A password for a person to type once and change: 20 characters of an alphabet without
// look-alikes (about 100 bits).
std::string OneTimePassword();
// Equal contents, compared in a time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

struct HashCost {
    uint32_t passes = 2;
    uint32_t memoryKiB = 19 * 1024;
    uint32_t lanes = 1;
};

// Why a password is refused before it is hashed, or nullopt.
std::optional<std::string> PasswordProblem(std::string_view password);
// The encoded Argon2id hash ("$argon2id$v=19$m=...,t=...,p=...$salt$hash") with a fresh salt;
// empty when the library fails.
std::string HashPassword(std::string_view password, const HashCost& cost = {});
// Whether `password` matches an encoded hash; false for anything that is not one.
bool VerifyPassword(std::string_view password, const std::string& encoded);

}  // namespace console
