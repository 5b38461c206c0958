#pragma once
// The rules a published catalogue keeps so the kit reads every reply as meant, and the checks
// of what a person types: each check gives the reason it refuses, or nullopt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

using Problem = std::optional<std::string>;

constexpr size_t kReplyLimit = 1024 * 1024;  // the largest reply the kit accepts
constexpr size_t kNameLength = 100;          // a game's name, in bytes
constexpr size_t kPromoLength = 200;         // a promo line

// The five replies a game gets at start.
enum class Reply { Project, Placements, AdIds, PromoProjects, PromoCreatives };
std::string_view ReplyPath(Reply reply);

// The kit drops a whole reply that holds one of its error words ("failed", "sorry",
// "invalid", "mismatch", in any case; the placements reply skips "failed", the ad ids reply
// tests "Failed" and "Invalid" as written) or one of its "nothing here" texts.
Problem ReplyProblem(Reply reply, std::string_view body);
// The first error word in `text` (lower-cased), or an empty view.
std::string_view ErrorWordIn(std::string_view text);

// A line of text a person types: UTF-8, no control characters, within `longest` bytes,
// not empty unless allowed. `what` names the field in the reason.
Problem TextProblem(std::string_view what, std::string_view text, size_t longest, bool mayBeEmpty = false);
// The same, for text a reply carries to the game (a name, a promo line): no error word either.
Problem ShownTextProblem(std::string_view what, std::string_view text, size_t longest);

// A creative's path below the creative base: begins with its project's id, then "/", holds
// no "..", no empty segment and only [A-Za-z0-9._-] in its segments.
Problem CreativeLinkProblem(int32_t projectId, std::string_view link);
// The creative kinds the kit shows: 1 icon, 2 image, 4 video, 7 full-screen video.
bool KnownAdType(int adType);
std::string_view AdTypeName(int adType);

// Placement records: names and types as the kit's enumerators spell them.
bool KnownPlacement(std::string_view name);
bool KnownPlacementType(std::string_view name);
bool KnownPlatform(std::string_view name);

// The project settings record's own checks.
Problem SignatureProblem(std::string_view signature);          // 35 to 55 of [A-Za-z0-9_-]
Problem BundleIdProblem(std::string_view bundleId);            // reverse-DNS: com.studio.game
Problem AppleIdProblem(std::string_view appleId);              // empty, or 6 to 12 digits
Problem ProjectIdProblem(std::string_view text, int32_t* id);  // 1 to 2147483647, digits only
// An http or https address (a store page), or a store's own scheme.
Problem StoreLinkProblem(std::string_view link);

}  // namespace console
