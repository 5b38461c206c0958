#include "crosspromo/CreativeLinks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <vector>

#include "crosspromo/MarloUtils.h"

namespace Marlowood::MarloAds {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether `text` holds a valid percent escape ("%" and two hex digits) at `at`.
bool IsEscapeAt(std::string_view text, size_t at) {
    return at + 2 < text.size() && text[at] == '%' && HexValue(text[at + 1]) >= 0 && HexValue(text[at + 2]) >= 0;
}

// The segment as the server reads it once its escapes are decoded.
std::string Decoded(std::string_view segment) {
    std::string out;
    for (size_t i = 0; i < segment.size(); ++i) {
        if (IsEscapeAt(segment, i)) {
            out += static_cast<char>(HexValue(segment[i + 1]) * 16 + HexValue(segment[i + 2]));
            i += 2;
        } else {
            out += segment[i];
        }
    }
    return out;
}

bool PlainSegment(std::string_view segment) {
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (unsigned char c : segment)
        if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return false;
    return true;
}

// Escapes already in the link reach the server as they are, so the decoded segment must
// pass the same rules (no "%2e%2e", no encoded slash).
bool SafeSegment(std::string_view segment) {
    const std::string decoded = Decoded(segment);
    return PlainSegment(segment) && PlainSegment(decoded) && decoded.find('/') == std::string::npos;
}

// Encodes what would end the path or start a query; an escape already in the link is kept,
// so "%20" is not sent as "%2520".
std::string PercentEncode(std::string_view segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < segment.size(); ++i) {
        const auto c = static_cast<unsigned char>(segment[i]);
        if (IsEscapeAt(segment, i)) {
            out += segment.substr(i, 3);
            i += 2;
        } else if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

bool IsSafeFileLink(std::string_view fileLink, int project) {
    if (fileLink.empty() || fileLink.front() == '/') return false;
    auto segments = SplitAt(fileLink, '/');
    if (segments.size() < 2) return false;  // the project folder and a file in it
    if (!std::all_of(segments.begin(), segments.end(), SafeSegment)) return false;
    return segments.front() == std::to_string(project);
}

std::optional<std::string> CreativeDownloadURL(std::string_view adBase, std::string_view fileLink, int project) {
    if (!IsSafeFileLink(fileLink, project)) return std::nullopt;
    std::string url(adBase);
    bool first = true;
    for (auto segment : SplitAt(fileLink, '/')) {
        if (!first) url += '/';
        url += PercentEncode(segment);
        first = false;
    }
    return url;
}

std::optional<std::string> CreativeCachePath(std::string_view dataFolder, std::string_view fileLink, int project) {
    if (!IsSafeFileLink(fileLink, project)) return std::nullopt;
    return (std::filesystem::path(dataFolder) / std::filesystem::path(fileLink)).string();
}

bool IsOpenableStoreURL(std::string_view url) {
    // No control character, space or other byte outside a written address anywhere.
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return false;
    // The scheme: a letter, then letters, digits, "+", "-" or ".", up to the first colon.
    size_t colon = 0;
    while (colon < url.size() && url[colon] != ':') {
        const unsigned char c = static_cast<unsigned char>(url[colon]);
        if (!(std::isalpha(c) || (colon > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.')))) return false;
        ++colon;
    }
    if (colon == 0 || colon == url.size()) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::array<std::string_view, 5> kSchemes = {"http", "https", "market", "itms-apps", "amzn"};
    if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end()) return false;
    const std::string_view rest = url.substr(colon + 1);
    if (scheme != "http" && scheme != "https") return !rest.empty();
    // A web link: "//", then a host name (and a port), then a path, query or nothing.
    if (rest.substr(0, 2) != "//") return false;
    const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    const std::string_view host = authority.substr(0, authority.find(':'));
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '-' || c == '.')) return false;  // no credentials ("@"), no brackets
    if (host.size() < authority.size()) {
        const std::string_view port = authority.substr(host.size() + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
    }
    return true;
}

}  // namespace Marlowood::MarloAds
