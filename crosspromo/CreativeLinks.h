#pragma once
// Where a creative named by the server is fetched from and where its copy lies. A FileLink
// comes from the network, so it is used only when it is a plain relative path below the
// project's own folder: never absolute, no "." or ".." segment, no backslash, drive or
// control character (nor one hidden in a percent escape), and its first segment is the
// project's decimal id. Each segment is percent-encoded in the address, escapes already in
// it kept as they are, so the request stays below the creative base address.
#include <optional>
#include <string>
#include <string_view>

namespace Marlowood::MarloAds {

// Whether `fileLink` may name a creative of `project`.
bool IsSafeFileLink(std::string_view fileLink, int project);

// The creative base followed by the encoded link; nullopt when the link is not safe.
std::optional<std::string> CreativeDownloadURL(std::string_view adBase, std::string_view fileLink, int project);

// The persistent data folder joined with the link; nullopt when the link is not safe.
std::optional<std::string> CreativeCachePath(std::string_view dataFolder, std::string_view fileLink, int project);

// A store page from the server is opened only through http, https or a store's own scheme,
// read as a whole: a proper scheme, for a web link "//" and a host name, and no control
// character or space anywhere.
bool IsOpenableStoreURL(std::string_view url);

}  // namespace Marlowood::MarloAds
