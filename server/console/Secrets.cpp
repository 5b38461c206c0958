/*
 * Makes and checks the console's secrets. Random values all start in RandomBytes, which asks the
 * kernel: RandomToken spells them in base64url, OneTimePassword in a smaller alphabet, and
 * HashPassword takes its salt from there. The text HashPassword returns carries its own salt and
 * costs, so VerifyPassword needs only that text and the password. The functions keep no state
 * between calls.
 */
#include "server/console/Secrets.h"

#include <argon2.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace console {
namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr size_t kPasswordMin = 10;
constexpr size_t kPasswordMax = 256;

}  // namespace

std::string RandomBytes(size_t count) {
    std::string out(count, '\0');
    size_t done = 0;
    // getrandom may give fewer bytes than asked for, so each turn goes on behind the bytes already
    // written; a call cut short by a signal (EINTR) is simply made again.
    while (done < count) {
        ssize_t got = ::getrandom(out.data() + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without randomness no session or password may be made at all.
            throw std::runtime_error("no random bytes from the kernel");
        }
        done += static_cast<size_t>(got);
    }
    return out;
}

std::string RandomToken(size_t bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string raw = RandomBytes(bytes), out;
    // Three bytes become four digits of six bits each. A last group of one byte gives two digits
    // and one of two bytes gives three: 32 bytes are ten full groups and a pair, so 40 + 3 = 43
    // characters.
    for (size_t i = 0; i < raw.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(raw[i]) << 16;
        if (i + 1 < raw.size()) n |= static_cast<uint8_t>(raw[i + 1]) << 8;
        if (i + 2 < raw.size()) n |= static_cast<uint8_t>(raw[i + 2]);
        out.push_back(kDigits[(n >> 18) & 63]);
        out.push_back(kDigits[(n >> 12) & 63]);
        if (i + 1 < raw.size()) out.push_back(kDigits[(n >> 6) & 63]);
        if (i + 2 < raw.size()) out.push_back(kDigits[n & 63]);
    }
    return out;
}

std::string OneTimePassword() {
    // 32 symbols: a byte's low five bits pick one with no bias.
    static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyz23456789K";
    std::string raw = RandomBytes(20), out;
    for (char c : raw) out.push_back(kAlphabet[static_cast<uint8_t>(c) & 31]);
    return out;
}

bool SameSecret(std::string_view a, std::string_view b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    // Differences are gathered with OR and there is no early exit, so the loop runs over the whole
    // of `a` wherever the first difference lies. Where `b` is shorter, zeros stand in for it and
    // the length test has already marked the result.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

std::optional<std::string> PasswordProblem(std::string_view password) {
    if (password.size() < kPasswordMin) return "a password has at least " + std::to_string(kPasswordMin) + " characters";
    if (password.size() > kPasswordMax) return "a password has at most " + std::to_string(kPasswordMax) + " characters";
    for (unsigned char c : password)
        if (c < 0x20 || c == 0x7f) return "a password holds no control characters";
    return std::nullopt;
}

std::string HashPassword(std::string_view password, const HashCost& cost) {
    std::string salt = RandomBytes(kSaltBytes);
    size_t length = argon2_encodedlen(cost.passes, cost.memoryKiB, cost.lanes, kSaltBytes, kHashBytes, Argon2_id);
    std::vector<char> encoded(length);
    int rc = argon2id_hash_encoded(cost.passes, cost.memoryKiB, cost.lanes, password.data(), password.size(), salt.data(),
                                   salt.size(), kHashBytes, encoded.data(), encoded.size());
    if (rc != ARGON2_OK) return {};
    // The library's length counts the closing NUL, so the string is read up to that NUL and not
    // built from the whole buffer.
    return std::string(encoded.data());
}

bool VerifyPassword(std::string_view password, const std::string& encoded) {
    if (encoded.rfind("$argon2id$", 0) != 0) return false;
    return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

}  // namespace console
