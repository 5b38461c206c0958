// Replies rebuilt for the changed projects only answer every form as replies built whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/replies/Replies.h"

namespace {

// Builds replies three ways and sends the same forms to all of them: from the catalogue before
// some edits, from the edited one reusing the earlier replies, and from the edited one alone. The
// last is the reference the reused ones must equal, and the first shows that the edits reach the
// replies at all. The forms cover projects inside and outside the changed set.
constexpr const char* kSignature = "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61";

// Four platforms, six projects and five paths give 120 forms.
std::vector<std::pair<std::string, std::string>> Forms() {
    const std::string s = kSignature;
    std::vector<std::pair<std::string, std::string>> forms;
    for (const char* platform : {"Google", "Apple", "Amazon", "UDP"})
        for (int id : {1001, 1002, 1003, 1004, 1005, 1006}) {
            std::string common = "ProjectId=" + std::to_string(id) + "&Signature=" + s + "&Platform=" + platform;
            forms.push_back({"/zelk/fetchproject.php", common + "&Version=1"});
            forms.push_back({"/zelk/fetchadplacements.php", common});
            forms.push_back({"/cw/fetchServerAdIds.php", common});
            forms.push_back({"/marloads/scripts/fetchcpproject.php", common + "&Brand=B&Category=C"});
            // The third id varies beside two fixed ones, so for 1002 and 1003 the form names one
            // game twice.
            forms.push_back(
                {"/marloads/scripts/fetchcpadurl.php", "ProjectId1=1002&ProjectId2=1003&ProjectId3=" + std::to_string(id) +
                                                           "&Signature=" + s + "&Platform=" + platform + "&Count=3"});
        }
    return forms;
}

TEST(Replies, RebuiltForTheChangedProjectsTheyAnswerAsRepliesBuiltWhole) {
    std::string error;
    auto catalog = backend::Catalog::Load(ZELK_BACKEND_CATALOG, &error);
    ASSERT_TRUE(catalog) << error;
    // Must be built before the edits below, since it stands for the replies of the old catalogue.
    backend::Replies before(*catalog);
    // Edits: a promoted game renamed, another taken off a store, a creative more for a third.
    for (auto& p : catalog->projects) {
        if (p.id == 1002) p.name = "Pebble Kart \"Turbo\"";
        if (p.id == 1003) p.platforms = {"Google"};
        if (p.id == 1001) p.record["ShowAds"] = false;
    }
    catalog->creatives.insert(catalog->creatives.begin() + 12, {1004, 2, "1004/interstitial_3.jpg"});
    // Has to name the projects whose replies the edits touch. 1005 and 1006 stay out, so their
    // forms check what is carried over.
    std::set<int> changed = {1001, 1002, 1003, 1004};  // 1001 promotes the other three
    backend::Replies rebuilt(*catalog, before, changed);
    backend::Replies whole(*catalog);
    int differ = 0;
    for (const auto& [path, form] : Forms()) {
        auto fields = backend::ParseForm(form);
        auto a = whole.Answer(path, fields), b = rebuilt.Answer(path, fields), c = before.Answer(path, fields);
        EXPECT_EQ(*b.body, *a.body) << path << " " << form;
        differ += *c.body != *a.body;
    }
    EXPECT_GT(differ, 20);  // the edits show, so the comparison means something
}

}  // namespace
