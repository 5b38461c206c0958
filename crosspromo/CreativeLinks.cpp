#include "crosspromo/CreativeLinks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <vector>

#include "crosspromo/MarloUtils.h"

namespace Marlowood::MarloAds {
namespace {

bool SafeSegment(std::string_view segment) {
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (unsigned char c : segment)
        if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return false;
    return true;
}

std::string PercentEncode(std::string_view segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : segment) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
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
