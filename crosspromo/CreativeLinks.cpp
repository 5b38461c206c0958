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
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::array<std::string_view, 5> kSchemes = {"http", "https", "market", "itms-apps", "amzn"};
    return std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end();
}

}  // namespace Marlowood::MarloAds
