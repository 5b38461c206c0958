/*
 * Recognises a PROXY header, text v1 or binary v2, at the start of a connection's bytes and yields
 * its length and the client's address. ParseProxyHeader picks the form by the first byte and hands
 * over to ParseV1 or ParseV2. Nothing is kept between calls: a default ProxyHeader means the bytes
 * so far are only a beginning, and the next call needs them again from the first byte.
 */
#include "server/http/ProxyHeader.h"

#include <arpa/inet.h>

#include <cstring>

namespace server {
namespace {

constexpr std::size_t kV1Max = 107;
constexpr std::size_t kV2Max = 16 + 520;
constexpr unsigned char kV2Signature[12] = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};

ProxyHeader Bad(std::string why) {
    ProxyHeader h;
    h.state = ProxyHeader::State::Bad;
    h.error = std::move(why);
    return h;
}

bool IsAddress(int family, const std::string& text) {
    unsigned char buffer[16];
    return ::inet_pton(family, text.c_str(), buffer) == 1;
}

// The length and digit checks come first so that stoi can neither throw nor overflow. "0" passes;
// "080" and "65536" do not.
bool IsPort(std::string_view text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (text.size() > 1 && text[0] == '0') return false;
    return std::stoi(std::string(text)) <= 65535;
}

ProxyHeader ParseV1(std::string_view bytes) {
    std::size_t end = bytes.find("\r\n");
    if (end == std::string_view::npos) {
        // The limit includes the CRLF, so 107 bytes without one can no longer become a valid line.
        if (bytes.size() >= kV1Max) return Bad("PROXY v1 line too long");
        return {};
    }
    if (end + 2 > kV1Max) return Bad("PROXY v1 line too long");
    std::string_view line = bytes.substr(0, end);
    // "PROXY TCP4 src dst sport dport" or "PROXY UNKNOWN ..."
    std::string parts[6];
    std::size_t count = 0, at = 0;
    // Splits on single spaces; a doubled space gives an empty field. After the last field at is
    // line.size() + 1, so a smaller value below means a seventh field, even an empty one after a
    // trailing space.
    while (at <= line.size() && count < 6) {
        std::size_t space = line.find(' ', at);
        if (space == std::string_view::npos) space = line.size();
        parts[count++] = std::string(line.substr(at, space - at));
        at = space + 1;
    }
    if (at <= line.size()) return Bad("PROXY v1 line has too many fields");
    ProxyHeader h;
    h.length = end + 2;
    // The other fields go unchecked and client stays unset, but length still covers the line.
    if (count >= 2 && parts[0] == "PROXY" && parts[1] == "UNKNOWN") {
        h.state = ProxyHeader::State::Done;
        return h;
    }
    if (count != 6 || parts[0] != "PROXY" || (parts[1] != "TCP4" && parts[1] != "TCP6")) return Bad("not a PROXY v1 line");
    int family = parts[1] == "TCP4" ? AF_INET : AF_INET6;
    if (!IsAddress(family, parts[2]) || !IsAddress(family, parts[3]) || !IsPort(parts[4]) || !IsPort(parts[5]))
        return Bad("PROXY v1 line with a bad address or port");
    h.state = ProxyHeader::State::Done;
    h.client = parts[2];
    return h;
}

ProxyHeader ParseV2(std::string_view bytes) {
    if (bytes.size() < 16) return {};
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if ((byte(12) >> 4) != 2) return Bad("PROXY v2 with an unknown version");
    unsigned command = byte(12) & 0x0F;
    // Big-endian count of the bytes after the fixed 16: 0x00 0x0C is 12, for a header of 28.
    std::size_t length = (std::size_t(byte(14)) << 8) | byte(15);
    // Checked before waiting for the rest, so an oversized length is refused at once.
    if (16 + length > kV2Max) return Bad("PROXY v2 header too long");
    if (bytes.size() < 16 + length) return {};
    ProxyHeader h;
    h.length = 16 + length;
    h.state = ProxyHeader::State::Done;
    if (command == 0) return h;  // LOCAL: the balancer's own connection (a health check)
    if (command != 1) return Bad("PROXY v2 with an unknown command");
    unsigned family = byte(13) >> 4;
    char text[INET6_ADDRSTRLEN] = {};
    if (family == 1) {  // IPv4: src, dst, ports
        // Two 4-byte addresses and two 2-byte ports; only the source, at offset 16, is read. Bytes
        // beyond these still count in length.
        if (length < 12) return Bad("PROXY v2 IPv4 block too short");
        ::inet_ntop(AF_INET, bytes.data() + 16, text, sizeof text);
    } else if (family == 2) {
        if (length < 36) return Bad("PROXY v2 IPv6 block too short");
        ::inet_ntop(AF_INET6, bytes.data() + 16, text, sizeof text);
    } else {
        return h;  // UNSPEC or a Unix socket: no client address
    }
    h.client = text;
    return h;
}

}  // namespace

ProxyHeader ParseProxyHeader(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (static_cast<unsigned char>(bytes[0]) == kV2Signature[0]) {
        // Compares only what has arrived, so a partial signature passes here and ParseV2 waits for
        // 16 bytes.
        std::size_t n = std::min(bytes.size(), sizeof kV2Signature);
        if (std::memcmp(bytes.data(), kV2Signature, n) != 0) return Bad("not a PROXY header");
        return ParseV2(bytes);
    }
    std::string_view prefix = "PROXY ";
    std::size_t n = std::min(bytes.size(), prefix.size());
    // "PRO" may still become a header, while "PRX" is refused without waiting for more.
    if (bytes.substr(0, n) != prefix.substr(0, n)) return Bad("not a PROXY header");
    return ParseV1(bytes);
}

}  // namespace server
