/*
 * Holds the rules for the texts a project sends to a game and for the identifiers typed into the
 * console. Apart from the lookups and yes-or-no tests, a rule returns an empty Problem when the
 * input is fine and otherwise one sentence for the person, naming the first thing found. The rules
 * build on one another: ShownTextProblem adds the error words to TextProblem, StoreLinkProblem
 * adds the schemes, and ReplyProblem judges a finished reply as a whole. They keep no state, so
 * they can be called in any order.
 */
#include "server/console/Rules.h"

#include <array>
#include <cctype>

namespace console {
namespace {

// Must be lower case, because text is lowered before it is searched. When several occur, the first
// in this order is the one reported.
constexpr std::array<std::string_view, 4> kErrorWords = {"failed", "sorry", "invalid", "mismatch"};

// The cast to unsigned char is needed: tolower() is undefined for the negative values that bytes
// above 0x7f have where char is signed.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The length of the UTF-8 sequence at `at`, or 0 when it is not one (overlong forms and
// surrogates included).
size_t Utf8Length(std::string_view s, size_t at, uint32_t& code) {
    // `at` must lie inside `s`. `code` is meaningful only when the result is not 0, as a sequence
    // can fail after it was partly filled.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    uint8_t b = byte(at);
    // The leading bits give the length: 0 is one byte, 110 two, 1110 three, 11110 four. A
    // continuation byte (10) in first place matches none and gives 0.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || at + n > s.size()) return 0;
    // The mask strips the length bits, leaving 0x1f for two bytes, 0x0f for three and 0x07 for
    // four. The loop then adds six bits per byte: C3 A9 gives 3, then 3 * 64 + 41 = 233, which is
    // U+00E9.
    code = n == 1 ? b : b & (0x7f >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3f);
    }
    // The least code that needs n bytes, indexed by n. C0 AF decodes to 0x2f, below 0x80, and is
    // refused as overlong.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return n;
}

// False for empty text, so a caller that passes this test has at least one digit to convert.
bool IsDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string_view ReplyPath(Reply reply) {
    switch (reply) {
        case Reply::Project:
            return "/zelk/fetchproject.php";
        case Reply::Placements:
            return "/zelk/fetchadplacements.php";
        case Reply::AdIds:
            return "/cw/fetchServerAdIds.php";
        case Reply::PromoProjects:
            return "/marloads/scripts/fetchcpproject.php";
        case Reply::PromoCreatives:
            return "/marloads/scripts/fetchcpadurl.php";
    }
    return "";
}

// Finds the word anywhere, in any case and inside longer words, so "Unfailed" gives "failed". The
// view returned points at the constant and not into `text`, so it stays valid after `text` is
// gone.
std::string_view ErrorWordIn(std::string_view text) {
    std::string lower = Lower(text);
    for (auto word : kErrorWords)
        if (Contains(lower, word)) return word;
    return {};
}

// Searches the whole body as the game receives it, so member names, ad keys and links count as
// much as shown texts do. This catches words in fields whose own rule does not look for them.
Problem ReplyProblem(Reply reply, std::string_view body) {
    std::string path(ReplyPath(reply));
    if (body.size() > kReplyLimit)
        return path + " would be " + std::to_string(body.size()) + " bytes; the game reads at most " +
               std::to_string(kReplyLimit);
    std::string lower = Lower(body);
    for (auto word : kErrorWords) {
        // The placements reply names the placement LevelFailed; its reader skips that word.
        if (reply == Reply::Placements && word == "failed") continue;
        if (Contains(lower, word))
            return path + " would carry the word \"" + std::string(word) + "\", and the game drops a reply that does";
    }
    // The deliberate answers of a project without mediation ids or cross-promotion are these
    // texts alone; inside a reply that carries data they would hide it.
    if (reply == Reply::AdIds && body != "No Data" && Contains(body, "No Data"))
        return path + " would carry the text \"No Data\", which the game reads as no mediation ids";
    if (reply == Reply::PromoProjects && body != "No Promo Message Synced" && Contains(body, "No Promo Message Synced"))
        return path + " would carry the text \"No Promo Message Synced\", which the game reads as no cross-promotion";
    return std::nullopt;
}

// `longest` counts bytes and not characters, so accented letters use up more of it. Empty text is
// settled first, by `mayBeEmpty` alone.
Problem TextProblem(std::string_view what, std::string_view text, size_t longest, bool mayBeEmpty) {
    std::string name(what);
    if (text.empty()) return mayBeEmpty ? Problem() : Problem(name + " is empty");
    if (text.size() > longest)
        return name + " is " + std::to_string(text.size()) + " bytes long; at most " + std::to_string(longest) + " are kept";
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        size_t n = Utf8Length(text, at, code);
        if (n == 0) return name + " is not UTF-8 text";
        // C0 and C1 controls, and the line and paragraph separators: a reply is read by lines.
        if (code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 || code == 0x2029)
            return name + " holds a control character (code " + std::to_string(code) + ")";
        // Moves on by whole sequences, so the next call begins at a leading byte and the loop ends
        // exactly at the end of the text.
        at += n;
    }
    return std::nullopt;
}

// For texts that travel inside replies: a game named "Sorry Sam" is refused here, by the field it
// stands in, before a reply is built.
Problem ShownTextProblem(std::string_view what, std::string_view text, size_t longest) {
    if (auto p = TextProblem(what, text, longest)) return p;
    if (auto word = ErrorWordIn(text); !word.empty())
        return std::string(what) + " holds the word \"" + std::string(word) + "\"; the game drops a reply that carries it";
    return std::nullopt;
}

// The prefix includes the slash, so for project 12 the link "123/a.png" does not pass as its own
// while "12/a.png" does.
Problem CreativeLinkProblem(int32_t projectId, std::string_view link) {
    std::string prefix = std::to_string(projectId) + "/";
    if (link.rfind(prefix, 0) != 0) return "the creative link \"" + std::string(link) + "\" does not begin with " + prefix;
    // Needs its own test because the segment check below allows dots.
    if (Contains(link, "..")) return "the creative link holds \"..\"";
    if (link.size() > 200) return "the creative link is longer than 200 bytes";
    size_t start = 0;
    // The bound is <= so that a link ending in a slash gets one more round: "12/" leaves an empty
    // segment at its end and is refused.
    while (start <= link.size()) {
        size_t end = link.find('/', start);
        if (end == std::string_view::npos) end = link.size();
        std::string_view segment = link.substr(start, end - start);
        if (segment.empty()) return "the creative link has an empty segment";
        for (char c : segment)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
                return "the creative link holds the character '" + std::string(1, c) + "'";
        start = end + 1;
    }
    return std::nullopt;
}

// The same four numbers have names in AdTypeName; a new kind belongs in both.
bool KnownAdType(int adType) { return adType == 1 || adType == 2 || adType == 4 || adType == 7; }

std::string_view AdTypeName(int adType) {
    switch (adType) {
        case 1:
            return "icon";
        case 2:
            return "interstitial image";
        case 4:
            return "video";
        case 7:
            return "interstitial video";
        default:
            return "unknown";
    }
}

// Exact and case-sensitive. LevelFailed contains an error word, which is why ReplyProblem passes
// over "failed" in the placements reply.
bool KnownPlacement(std::string_view name) {
    for (auto known :
         {"MainMenu", "LevelSelection", "PlayerSelection", "LoadingScreen", "PauseScreen", "LevelComplete", "LevelFailed"})
        if (name == known) return true;
    return false;
}

bool KnownPlacementType(std::string_view name) { return name == "Network" || name == "CrossPromo" || name == "Both"; }

// The spelling is the key everywhere: Platforms, the StoreLinks members and the platform given to
// BuildReplies are matched exactly, so "google" is unknown.
bool KnownPlatform(std::string_view name) { return name == "Google" || name == "Apple" || name == "Amazon" || name == "UDP"; }

Problem SignatureProblem(std::string_view signature) {
    if (signature.size() < 35 || signature.size() > 55)
        return "a signature has 35 to 55 characters; this one has " + std::to_string(signature.size());
    for (char c : signature)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return "a signature holds only letters, digits, '-' and '_'";
    return std::nullopt;
}

// Splits at the dots and checks each part: "com.studio.game" has three and passes, "game" has one
// and is refused, "com..game" has an empty one.
Problem BundleIdProblem(std::string_view bundleId) {
    if (bundleId.empty()) return "the bundle identifier is empty";
    if (bundleId.size() > 155) return "the bundle identifier is longer than 155 characters";
    int segments = 0;
    size_t start = 0;
    while (start <= bundleId.size()) {
        size_t end = bundleId.find('.', start);
        if (end == std::string_view::npos) end = bundleId.size();
        std::string_view segment = bundleId.substr(start, end - start);
        if (segment.empty()) return "the bundle identifier has an empty part (it reads like com.studio.game)";
        // Reads the first character, so the test for an empty part must stay before it.
        if (!std::isalpha(static_cast<unsigned char>(segment[0])))
            return "each part of the bundle identifier begins with a letter (it reads like com.studio.game)";
        for (char c : segment)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
                return "the bundle identifier holds only letters, digits, '_', '-' and dots";
        ++segments;
        start = end + 1;
    }
    if (segments < 2) return "the bundle identifier has at least two parts (it reads like com.studio.game)";
    return std::nullopt;
}

// Empty is accepted here, unlike in BundleIdProblem, as the id is optional.
Problem AppleIdProblem(std::string_view appleId) {
    if (appleId.empty()) return std::nullopt;  // not on the Apple store
    if (!IsDigits(appleId) || appleId.size() < 6 || appleId.size() > 12)
        return "an Apple id is 6 to 12 digits (the number in the store page's address)";
    return std::nullopt;
}

Problem ProjectIdProblem(std::string_view text, int32_t* id) {
    // At most ten digits always fit a long long, so stoll() cannot throw; the range is checked on
    // the wide value before it is narrowed.
    if (!IsDigits(text) || text.size() > 10) return "a project id is a number from 1 to 2147483647";
    long long value = std::stoll(std::string(text));
    if (value < 1 || value > 2147483647LL) return "a project id is a number from 1 to 2147483647";
    // Written only on success, and `id` may be null when the caller wants just the check. "007" is
    // accepted and gives 7.
    if (id) *id = static_cast<int32_t>(value);
    return std::nullopt;
}

Problem StoreLinkProblem(std::string_view link) {
    if (auto p = TextProblem("the store link", link, 500)) return p;
    for (std::string_view scheme : {"https://", "http://", "itms-apps://", "market://", "amzn://"})
        if (link.rfind(scheme, 0) == 0 && link.size() > scheme.size() && !Contains(link, " ")) return std::nullopt;
    return "a store link begins with https://, http://, itms-apps://, market:// or amzn:// and holds no spaces";
}

}  // namespace console
