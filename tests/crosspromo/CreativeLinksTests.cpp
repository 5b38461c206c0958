#include <gtest/gtest.h>

#include "crosspromo/CreativeLinks.h"

namespace {

using namespace Marlowood::MarloAds;

TEST(CreativeLinks, OnlyPlainPathsBelowTheProjectsOwnFolderAreUsed) {
    struct Case {
        const char* link;
        bool safe;
    } cases[] = {
        {"1002/icon.png", true},
        {"1002/videos/intro.mp4", true},
        {"1002/my icon.png", true},
        {"", false},
        {"1002", false},         // a folder, not a file in it
        {"/etc/passwd", false},  // absolute
        {"1002/../1003/icon.png", false},
        {"1002/..", false},
        {"../1002/icon.png", false},
        {"1002/./icon.png", false},
        {"1002//icon.png", false},
        {"1002/", false},
        {"1003/icon.png", false},   // another project's folder
        {"01002/icon.png", false},  // not the id as the server names it
        {"1002\\..\\x.png", false},
        {"C:/x/icon.png", false},
        {"http://evil.example/1002/icon.png", false},
        {"1002/icon\n.png", false},
        {"1002/my%20icon.png", true},          // already encoded by the back end
        {"1002/%2e%2e/1003/icon.png", false},  // escapes the server would read as ".."
        {"1002/%2E/icon.png", false},
        {"1002/a%2Fb.png", false},  // an encoded slash
        {"1002/a%5Cb.png", false},
        {"1002/a%00.png", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeFileLink(c.link, 1002), c.safe) << '"' << c.link << '"';
}

TEST(CreativeLinks, AddressStaysBelowTheCreativeBase) {
    const std::string base = "http://127.0.0.1:8765/marloads/ads/";
    EXPECT_EQ(CreativeDownloadURL(base, "1002/icon.png", 1002), base + "1002/icon.png");
    // Characters that would end the path or start a query are encoded.
    EXPECT_EQ(CreativeDownloadURL(base, "1002/a b?c#d%e.png", 1002), base + "1002/a%20b%3Fc%23d%25e.png");
    EXPECT_FALSE(CreativeDownloadURL(base, "1002/../../scripts/x.php", 1002));
    // Escapes already in the link are sent once, not encoded again.
    const std::pair<const char*, const char*> encoded[] = {
        {"1002/my%20icon.png", "1002/my%20icon.png"}, {"1002/caf%C3%A9.png", "1002/caf%C3%A9.png"},
        {"1002/100%.png", "1002/100%25.png"},      // not an escape: the sign is encoded
        {"1002/%zz%2.png", "1002/%25zz%252.png"},  // nor these
        {"1002/a%20b c.png", "1002/a%20b%20c.png"},
    };
    for (const auto& [link, sent] : encoded) EXPECT_EQ(CreativeDownloadURL(base, link, 1002), base + sent) << link;
}

TEST(CreativeLinks, CachePathStaysInsideTheDataFolder) {
    EXPECT_EQ(CreativeCachePath("/data", "1002/icon.png", 1002), "/data/1002/icon.png");
    EXPECT_FALSE(CreativeCachePath("/data", "/data/SavedGame.json", 1002));
    EXPECT_FALSE(CreativeCachePath("/data", "1002/../SavedGame.json", 1002));
}

TEST(CreativeLinks, StorePagesOpenOnlyThroughWebAndStoreSchemes) {
    struct Case {
        const char* url;
        bool openable;
    } cases[] = {
        {"https://play.google.com/store/apps/details?id=x", true},
        {"HTTP://example.com", true},
        {"market://details?id=x", true},
        {"itms-apps://apps.apple.com/app/id1", true},
        {"amzn://apps/android?p=x", true},
        {"", false},
        {"file:///data/SavedGame.json", false},
        {"javascript:alert(1)", false},
        {"intent://x#Intent;end", false},
        {"play.google.com/store", false},
        // Read as a whole, not by the scheme alone.
        {"https:file:///data/SavedGame.json", false},
        {"https:/play.google.com", false},
        {"https://", false},
        {"https://play.google.com/store\n[error] forged", false},
        {"https://play.google.com/store\r", false},
        {"https://play.google.com /store", false},
        {"https://play.google.com@evil.example/", false},
        {"https://play.google.com:443/store?id=x", true},
        {"https://play.google.com:x/store", false},
        {"https://play.google.com?id=x", true},
        {"market:", false},
        {"1http://example.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOpenableStoreURL(c.url), c.openable) << c.url;
}

}  // namespace
