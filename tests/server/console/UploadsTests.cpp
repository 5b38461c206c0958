// Upload checks: the type from the bytes, size caps, pictures against the views' sizes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "server/console/Uploads.h"

namespace console {
namespace {

// Passes whole files, as bytes in memory, through CheckCreative and compares the sizes it works
// with to the view templates. The files come from the catalogue, from fixtures and from bytes put
// together here. CheckCreative returns the file's facts when it accepts, and otherwise nothing,
// with the reason in the caller's error string. Read opens files in binary mode so the bytes
// arrive unchanged, and returns an empty string for a file it cannot open.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Catalog(const std::string& name) { return Read(std::string(ZELK_CATALOG_DIR) + "/ads/1002/" + name); }
std::string Fixture(const std::string& name) { return Read(std::string(ZELK_TEST_DATA_DIR) + "/fixtures/" + name); }

// A PNG's signature and header alone, claiming a size (a decoder reads the size from here).
std::string PngHeader(uint32_t width, uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // PNG stores its numbers with the highest byte first: a width of 128 is written as 00 00 00
    // 80.
    auto be = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<char>((v >> s) & 0xff));
    };
    // The length of the header's data: 4 bytes of width, 4 of height and the 5 added below.
    be(13);
    png += "IHDR";
    be(width);
    be(height);
    // Eight bits a channel, colour with alpha, and zero for compression, filter and interlace. The
    // length is given because the string would otherwise end at the first zero byte.
    png += std::string("\x08\x06\x00\x00\x00", 5);
    be(0);  // the checksum is not what is tested
    return png;
}

TEST(ConsoleUploads, TheCataloguesOwnCreativesAreAccepted) {
    struct Case {
        int adType;
        const char* file;
        FileType type;
        int width, height;
    };
    // The pictures need not have a view's exact size: both videos are 320x180, and proportions and
    // a range of sizes are what is checked.
    for (const Case& c :
         {Case{1, "icon.png", FileType::Png, 128, 128}, Case{2, "interstitial_1.jpg", FileType::Jpeg, 640, 360},
          Case{4, "video.mp4", FileType::Mp4, 320, 180}, Case{7, "interstitial_video.mp4", FileType::Mp4, 320, 180}}) {
        std::string bytes = Catalog(c.file), error;
        auto file = CheckCreative(c.adType, c.file, bytes, error);
        // The accepted file is read through below, so a refusal ends the test here and shows its
        // reason.
        ASSERT_TRUE(file) << c.file << ": " << error;
        EXPECT_EQ(file->type, c.type);
        EXPECT_EQ(file->width, c.width) << c.file;
        EXPECT_EQ(file->height, c.height) << c.file;
        // A SHA-256 digest is 32 bytes, hence 64 hexadecimal digits.
        EXPECT_EQ(file->sha256.size(), 64u);
        // The link is made from the digest and the type found in the bytes, not from the uploaded
        // name, so equal bytes give one project equal links.
        EXPECT_EQ(file->Link(1002), "1002/" + file->sha256 + "." + std::string(Extension(c.type)));
        // Kinds 4 and 7 are the videos, and only they are expected to have a codec and a length.
        if (c.adType >= 4) {
            EXPECT_EQ(file->codec, "h264");
            EXPECT_GT(file->seconds, 1.5);
        }
    }
}

TEST(ConsoleUploads, HostileUploadsAreRefusedWithAClearMessage) {
    const std::string png = Catalog("icon.png"), jpeg = Catalog("interstitial_1.jpg"), mp4 = Catalog("video.mp4");
    // The first 40 bytes are kept so that the type is still recognised as MP4. The filler after
    // them then has to fail when the video is opened.
    std::string fakeMp4 = mp4.substr(0, 40) + std::string(4000, '\x17');
    struct Case {
        const char* what;
        int adType;
        std::string name;
        std::string bytes;
        const char* reasonHas;
    };
    // Several rows fix the order of the checks. PngHeader makes no pixel data, so the 10000x10000
    // image could not be decoded, yet the reason wanted is its size: size is judged before
    // decoding. At 128x128 the same header passes the size check and fails at decoding. The type
    // comes from the bytes, so a JPEG named video.mp4 is reported as JPEG. The image over its cap
    // is a real JPEG with zeros added, so its type is in order and its length is not.
    const Case cases[] = {
        {"a script named .png", 1, "icon.png", "<script>alert(1)</script>", "no PNG, JPEG, MP4 or WebM"},
        {"a page named .jpg", 2, "ad.jpg", "<!DOCTYPE html><html></html>", "no PNG, JPEG, MP4 or WebM"},
        {"a 10,000 x 10,000 image", 1, "huge.png", PngHeader(10000, 10000), "10000x10000 is more than four times"},
        {"an image of the wrong shape", 2, "square.png", png, "other proportions"},
        {"an icon too small", 1, "tiny.png", PngHeader(30, 30), "less than a quarter"},
        {"a path in the file name", 1, "../../etc/icon.png", png, "holds no path"},
        {"a Windows path in the file name", 1, "..\\icon.png", png, "holds no path"},
        {"a hidden file name", 1, ".htaccess", png, "does not begin with a dot"},
        {"a control character in the name", 1, "ic\non.png", png, "control character"},
        {"an empty file", 1, "icon.png", "", "the file is empty"},
        {"no name", 1, "", png, "has no name"},
        {"a header over nothing", 1, "cut.png", PngHeader(128, 128), "does not decode"},
        {"an image as a video", 4, "video.mp4", jpeg, "its bytes are JPEG"},
        {"a video as an icon", 1, "icon.png", mp4, "its bytes are MP4"},
        {"a video that is not one", 4, "video.mp4", fakeMp4, "not a video"},
        {"a video in a codec the page cannot play", 4, "old.mp4", Fixture("mpeg4.mp4"), "its video is mpeg4"},
        {"a video too long", 4, "long.mp4", Fixture("long.mp4"), "lasts 61.0 s"},
        {"an upright video", 7, "upright.mp4", Fixture("upright.mp4"), "other proportions"},
        {"a kind the game does not show", 3, "native.png", png, "no creative the game shows"},
        {"an image over its cap", 2, "big.jpg", jpeg + std::string(kImageCap, '\0'), "may have 2097152"},
    };
    for (const auto& c : cases) {
        // A new string for each row, so a reason left by an earlier row cannot satisfy this one.
        std::string error;
        auto file = CheckCreative(c.adType, c.name, c.bytes, error);
        EXPECT_FALSE(file) << c.what;
        EXPECT_NE(error.find(c.reasonHas), std::string::npos) << c.what << ": " << error;
    }
}

// The sizes the checks hold a picture to are the landscape views' own.
TEST(ConsoleUploads, FormatSizesAreThoseTheViewTemplatesShow) {
    using Json = nlohmann::json;
    auto load = [](const std::string& view) {
        std::ifstream in(std::string(ZELK_ASSETS_DIR) + "/Marlowood/Tessel/MarloAds/Prefabs/Landscape/" + view + ".json");
        return Json::parse(in)["object"];
    };
    // The size of the node at `path` below the root, its parent's size given.
    std::function<std::pair<double, double>(const Json&, std::vector<std::string>, std::pair<double, double>)> size =
        [&](const Json& node, std::vector<std::string> path, std::pair<double, double> parent) {
            const Json& r = node["rect"];
            // A side is the span between the anchors as a share of the parent, plus sizeDelta.
            // Anchors at 0 and 1 in a parent 1280 wide with a delta of -80 give 1200; equal
            // anchors give the delta alone.
            double w = (r["anchorMax"][0].get<double>() - r["anchorMin"][0].get<double>()) * parent.first +
                       r["sizeDelta"][0].get<double>();
            double h = (r["anchorMax"][1].get<double>() - r["anchorMin"][1].get<double>()) * parent.second +
                       r["sizeDelta"][1].get<double>();
            // The path is used up, so this node is the one asked for.
            if (path.empty()) return std::make_pair(w, h);
            std::string next = path.front();
            // The path was passed by value, so dropping its first name leaves the caller's copy
            // whole.
            path.erase(path.begin());
            for (const auto& child : node["children"])
                if (child["name"] == next) return size(child, path, {w, h});
            // A renamed node fails the test by name, and the size of 0x0 lets the remaining views
            // still be checked.
            ADD_FAILURE() << "no node " << next;
            return std::make_pair(0.0, 0.0);
        };
    struct Case {
        int adType;
        const char* view;
        std::vector<std::string> path;
    };
    // Each ad type is paired with its landscape view and with the node in it that shows the
    // picture or video.
    for (const Case& c : {Case{1, "IconAd", {"Ad", "Icon"}}, Case{2, "InterstitialAd", {"Ad", "Media"}},
                          Case{4, "VideoAd", {"Ad", "Surface"}}, Case{7, "InterstitialVideoAd", {"Ad", "Media"}}}) {
        // The root is laid out in a parent of 1280x720, and each step down uses the size just
        // worked out as the next parent.
        auto [w, h] = size(load(c.view), c.path, {1280, 720});
        auto want = TemplateSize(c.adType);
        ASSERT_TRUE(want);
        // The cast drops any fraction, so a node 640.5 wide is compared as 640.
        EXPECT_EQ(want->width, static_cast<int>(w)) << c.view;
        EXPECT_EQ(want->height, static_cast<int>(h)) << c.view;
    }
}

}  // namespace
}  // namespace console
