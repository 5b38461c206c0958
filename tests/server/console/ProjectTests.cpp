// A project's state: the replies built from it, the checks of a draft, differences, inverses.
#include <gtest/gtest.h>

#include "server/console/Project.h"

namespace console {
namespace {

// Puts one small account through reply building, draft checks, differencing and undoing, mostly by
// comparing exact text. TwoGames returns a new account by value on each call, so a test may edit
// its copy without touching another's. The two games are uneven on purpose of the tests: 1001
// promotes 1002, but 1002 is on Google alone and promotes nothing. A change to this account must
// leave it free of draft problems and be carried into the literal replies below.
AccountView TwoGames() {
    AccountView a;
    a.signature = "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61";
    Json game = EmptyProject("Zelkora Delivery");
    game["Platforms"] = {"Google", "Apple"};
    game["Record"] = {{"ShowAds", true}, {"ShowCrossPromo", true}};
    game["Placements"] = Json::parse(R"([{"Placement":"LevelFailed","PlacementType":"Network","Use":1}])");
    game["Promotes"] = {1002};
    Json kart = EmptyProject("Pebble Kart");
    kart["Platforms"] = {"Google"};
    kart["StoreLinks"] = {{"Google", "https://play.google.com/store/apps/details?id=com.marlowood.pebblekart"}};
    kart["PromoTexts"] = {"Race pebbles down the mountain!"};
    kart["Creatives"] = Json::parse(R"([{"AdType":1,"FileLink":"1002/icon.png"}])");
    a.projects = {{1001, game}, {1002, kart}};
    return a;
}

// The replies are compared as text, so the order of members and the absence of spaces count as
// much as the values.
TEST(ConsoleProject, RepliesAreThoseTheBackEndSends) {
    AccountView a = TwoGames();
    Replies google = BuildReplies(a, 1001, "Google");
    EXPECT_EQ(google.project, R"({"ShowAds":true,"ShowCrossPromo":true})");
    EXPECT_EQ(google.placements, R"({"Data":[{"Placement":"LevelFailed","PlacementType":"Network","Use":1}]})");
    // The account sets no ad keys, and the reply for that is this bare sentence instead of an
    // empty JSON list.
    EXPECT_EQ(google.adIds, "No Data");
    // This reply is two JSON documents with a newline between them: the ids of the promoted games
    // first, then their promo lines.
    EXPECT_EQ(google.promoProjects,
              "{\"Data\":[{\"Id\":1002}]}\n{\"Data\":[{\"Project\":1002,\"PromoMessage\":\"Race pebbles down the mountain!\"}]}");
    // Each row joins a creative with its game's name and with the store link for the asked
    // platform, so a long name or link is repeated for every creative.
    EXPECT_EQ(google.promoCreatives,
              R"({"Data":[{"Name":"Pebble Kart","Project":1002,"AdType":1,"FileLink":"1002/icon.png",)"
              R"("DownloadLink":"https://play.google.com/store/apps/details?id=com.marlowood.pebblekart"}]})");
    // The promoted game is not on Apple: nothing of it reaches an Apple game.
    Replies apple = BuildReplies(a, 1001, "Apple");
    // 1001 does promote a game, but the platform filter leaves none, so both documents stay with
    // empty lists. That differs from 1002 below, which promotes nothing and gets the bare
    // sentence.
    EXPECT_EQ(apple.promoProjects, "{\"Data\":[]}\n{\"Data\":[]}");
    EXPECT_EQ(apple.promoCreatives, "{\"Data\":[]}");
    EXPECT_EQ(BuildReplies(a, 1001, "Amazon").project, "Sorry, project 1001 is not published on Amazon");
    EXPECT_EQ(BuildReplies(a, 1002, "Google").promoProjects, "No Promo Message Synced");
}

// Both the record's members and a placement's members are given out of order, so the reordering
// has to reach nested objects. The dumped text is compared because the order is what is being
// tested.
TEST(ConsoleProject, StatesReadBackFromTheDatabaseSendTheirMembersInTheRepliesOrder) {
    Json shuffled = Json::parse(R"({"Record":{"ShowAds":true,"TestAds":false},"Name":"A",
        "Placements":[{"Use":1,"Placement":"MainMenu","PlacementType":"Network"}]})");
    EXPECT_EQ(
        Canonical(shuffled).dump(),
        R"({"Name":"A","Record":{"TestAds":false,"ShowAds":true},"Placements":[{"Placement":"MainMenu","PlacementType":"Network","Use":1}]})");
}

// Each row makes one edit to a valid account and names a piece of text that some reported problem
// must contain.
TEST(ConsoleProject, DraftsThatBreakARuleAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        // The project whose draft is checked, which need not be the one whose reply goes wrong:
        // the store link row edits and checks 1002, yet the reason speaks of what game 1001
        // receives.
        int32_t project;
        std::function<void(AccountView&)> edit;
        const char* reasonHas;
    };
    const Case cases[] = {
        {"an error word in a promoted game's line", 1002,
         [](AccountView& a) { a.projects[1002]["PromoTexts"].push_back("Sorry, closed"); }, "\"sorry\""},
        {"an error word in a promoted game's name", 1002, [](AccountView& a) { a.projects[1002]["Name"] = "Mismatch Mania"; },
         "\"mismatch\""},
        {"an error word in a store link", 1002,
         [](AccountView& a) { a.projects[1002]["StoreLinks"]["Google"] = "https://example.com/failed"; },
         "as game 1001 on Google receives it, /marloads/scripts/fetchcpadurl.php would carry the word \"failed\""},
        {"a creative of another project", 1002,
         [](AccountView& a) {
             // Ad type 2 is a known kind, so the link's project prefix is the only thing wrong
             // here.
             a.projects[1002]["Creatives"].push_back({{"AdType", 2}, {"FileLink", "1001/x.jpg"}});
         },
         "does not begin with 1002/"},
        {"a creative link with ..", 1002,
         [](AccountView& a) {
             a.projects[1002]["Creatives"].push_back({{"AdType", 2}, {"FileLink", "1002/../x.jpg"}});
         },
         "\"..\""},
        {"an ad type the game does not know", 1002,
         [](AccountView& a) {
             // The link is well formed for 1002, so the refusal has to come from the ad type.
             a.projects[1002]["Creatives"].push_back({{"AdType", 3}, {"FileLink", "1002/n.jpg"}});
         },
         "kinds 1, 2, 4 and 7, not 3"},
        {"a reply over 1 MB", 1002,
         [](AccountView& a) {
             // The letter moves on from 'a' to 's', so the 19 lines differ from one another. With
             // the line already there the game has 20.
             for (int i = 0; i < 19; ++i) a.projects[1002]["PromoTexts"].push_back(std::string(199, 'a' + i));
             // Each link is 5 + 190 + 4 = 199 bytes long, and with the icon the game now has 100
             // creatives.
             for (int i = 0; i < 99; ++i)
                 a.projects[1002]["Creatives"].push_back({{"AdType", 2}, {"FileLink", "1002/" + std::string(190, 'a') + ".jpg"}});
             // Name, link and file link add up to about 100 + 498 + 199 = 797 bytes a row, or some
             // 80 KB for the 100 rows of one game. That is far below the limit, so many promoted
             // games are needed to pass it.
             a.projects[1002]["Name"] = std::string(100, 'n');
             a.projects[1002]["StoreLinks"]["Google"] = "https://" + std::string(490, 'l');
             // Many promoters of it do not make one reply larger; one promoter of many does.
             for (int32_t id = 2000; id < 2040; ++id) {
                 // The copies are taken after the game has been filled up, so all 40 carry its
                 // full weight.
                 Json more = a.projects[1002];
                 a.projects[id] = more;
                 // A copied link still begins with 1002/, which would break the prefix rule for
                 // the new project, so each link is rebuilt under the new id.
                 for (auto& c : a.projects[id]["Creatives"])
                     c["FileLink"] = std::to_string(id) + "/" + std::string(190, 'a') + ".jpg";
                 // Together with 1002 the game now promotes 41 games. Their creatives come to over
                 // 3 MB in the one reply that 1001 receives, against a limit of 1048576 bytes.
                 a.projects[1001]["Promotes"].push_back(id);
             }
         },
         "the game reads at most 1048576"},
        {"a placement the game does not know", 1001,
         [](AccountView& a) {
             a.projects[1001]["Placements"].push_back({{"Placement", "Shop"}, {"PlacementType", "Network"}, {"Use", 1}});
         },
         "no placement named Shop"},
        {"a setting the game does not read", 1001, [](AccountView& a) { a.projects[1001]["Record"]["Volume"] = 3; },
         "reads no setting named Volume"},
        {"a setting of the wrong type", 1001, [](AccountView& a) { a.projects[1001]["Record"]["ShowAds"] = "yes"; },
         "true or false"},
        {"promoting itself", 1001, [](AccountView& a) { a.projects[1001]["Promotes"].push_back(1001); },
         "does not promote itself"},
        {"promoting another account's game", 1001, [](AccountView& a) { a.projects[1001]["Promotes"].push_back(1005); },
         "not one of the account's games"},
        {"an ad key with No Data", 1001,
         [](AccountView& a) {
             // "No Data" as a whole body is the reply of a game without ad keys, so a key holding
             // the same words is refused.
             a.projects[1001]["Mediation"] =
                 Json::parse(R"({"Banners":[],"AdIds":[{"Platform":"Google","Network":"ISKey","AdKey":"No Data"}]})");
         },
         "\"No Data\""},
        {"no platform", 1001, [](AccountView& a) { a.projects[1001]["Platforms"] = Json::array(); }, "at least one platform"},
    };
    // The unedited account must have no problems. Otherwise a row below could find its text in a
    // problem that its own edit did not cause.
    for (int32_t id : {1001, 1002})
        for (const auto& p : DraftProblems(TwoGames(), id)) ADD_FAILURE() << id << ": " << p;
    for (const auto& c : cases) {
        // A new account for each row keeps one edit from leaking into the next.
        AccountView a = TwoGames();
        c.edit(a);
        auto problems = DraftProblems(a, c.project);
        bool found = false;
        // The text may be in any of the problems, since one edit can break several rules at once.
        for (const auto& p : problems) found = found || p.find(c.reasonHas) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": " << (problems.empty() ? "accepted" : problems.front());
    }
}

TEST(ConsoleProject, ChangesReadAsDifferencesAndRevertByTheirInverse) {
    Json before = TwoGames().projects[1002];
    Json after = before;
    after["PromoTexts"].push_back("Drift, boost and win the cup.");
    after["Name"] = "Pebble Kart 2";
    after["Record"]["ShowAds"] = false;
    auto lines = Difference(before, after);
    // This stops the test on a wrong count, because the next lines index the list.
    ASSERT_EQ(lines.size(), 3u);
    // The lines follow the order of the project's parts and not that of the edits: the promo text
    // was added first but is listed last.
    EXPECT_EQ(lines[0], "Name: \"Pebble Kart\" -> \"Pebble Kart 2\"");
    EXPECT_EQ(lines[1], "Settings: ShowAds set to false");
    EXPECT_EQ(lines[2], "Promo texts: added \"Drift, boost and win the cup.\"");
    EXPECT_TRUE(Difference(before, before).empty());

    // A later change to another part stays; the undone parts go back.
    Json later = after;
    later["Platforms"].push_back("Apple");
    std::string conflict;
    // Inverse compares the state before and after the change with the present one, and reports
    // through conflict when it cannot undo.
    Json undone = Inverse(before, after, later, conflict);
    EXPECT_TRUE(conflict.empty());
    EXPECT_EQ(undone["Name"], "Pebble Kart");
    EXPECT_EQ(undone["PromoTexts"], before["PromoTexts"]);
    EXPECT_EQ(undone["Platforms"], later["Platforms"]);
    // A later change to the same part: nothing is undone, and the reason says so.
    later["Name"] = "Pebble Kart 3";
    // Undoing is all or nothing. The promo texts and the setting could still go back, but the name
    // is now neither the old nor the changed one, so the present state is returned whole.
    Json kept = Inverse(before, after, later, conflict);
    EXPECT_EQ(kept, later);
    EXPECT_NE(conflict.find("Name changed again since"), std::string::npos) << conflict;
}

}  // namespace
}  // namespace console
