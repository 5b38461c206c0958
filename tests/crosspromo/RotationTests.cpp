// The order in which each format moves through the promoted projects.
#include <set>

#include "crosspromo/MarloUtils.h"
#include "tests/crosspromo/CrossPromoFixture.h"

namespace crosspromotest {
namespace {

// Fixture for the rotation tests, which build their entries in memory and need no back end.
class Rotation : public CrossPromoTest {
protected:
    // Numbers the projects upwards from 1002: Entries(4) gives 1002 to 1005, named "Game 0" to
    // "Game 3".
    std::vector<AdData> Entries(int count) {
        std::vector<AdData> out;
        for (int i = 0; i < count; ++i) out.push_back(Entry(1002 + i, "Game " + std::to_string(i)));
        return out;
    }
    // The projects a format visits over `requests` requests.
    static std::vector<int> Visits(MarloAds& s, AdTypes type, int requests) {
        std::vector<int> out;
        for (int i = 0; i < requests; ++i) {
            // The counter has to move before the entry is read, because CurrentEntry gives null
            // for a format that was not requested yet.
            s.SetNextAdCounter(type);
            out.push_back(s.CurrentEntry(type)->project);
        }
        return out;
    }
};

// Repeats the first and the last shuffle by hand and compares: the icon list takes seed 0 and the
// native video list seed 6.
TEST_F(Rotation, FreshServiceShufflesTheSevenListsWithSeedsZeroToSix) {
    MarloAds* service = ServiceWith(Entries(5));
    service->ShuffleAdCounters();
    EXPECT_EQ(service->seedValue, 6);
    std::vector<int32_t> expected{0, 1, 2, 3, 4};
    Marlowood::MarloAds::MarloUtils::Shuffle(expected, 0);
    EXPECT_EQ(service->IconAds, expected);
    // Shuffle works in place, so the list has to be put back in order before the next seed is
    // tried.
    expected = {0, 1, 2, 3, 4};
    Marlowood::MarloAds::MarloUtils::Shuffle(expected, 6);
    EXPECT_EQ(service->NativeVideoAds, expected);
}

TEST_F(Rotation, EachCycleVisitsEveryProjectOnceThenReshufflesWithTheNextSharedSeed) {
    MarloAds* service = ServiceWith(Entries(4));
    service->ShuffleAdCounters();
    // Four requests use up the four entries without wrapping, so the seed is still 6. Four
    // different ids in four requests mean that none came twice.
    auto first = Visits(*service, AdTypes::ICON, 4);
    EXPECT_EQ(std::set<int>(first.begin(), first.end()), (std::set<int>{1002, 1003, 1004, 1005}));
    EXPECT_EQ(service->seedValue, 6);
    // The fifth request runs past the fourth entry, which reshuffles this list and moves the
    // shared seed from 6 to 7.
    Visits(*service, AdTypes::VIDEO, 5);  // the video list wraps first and takes seed 7
    EXPECT_EQ(service->seedValue, 7);
    // The icon position stood at the last entry, so the first of these requests reshuffles with
    // seed 8 and the other three walk on to position 3.
    auto second = Visits(*service, AdTypes::ICON, 4);  // then the icon list takes seed 8
    EXPECT_EQ(service->seedValue, 8);
    EXPECT_EQ(service->currentIcon, 3);
    EXPECT_EQ(std::set<int>(second.begin(), second.end()), (std::set<int>{1002, 1003, 1004, 1005}));
}

// With one entry the first request moves to position 0, and each one after it is already at the
// end: the position stays 0 while the seed goes 7, 8, 9.
TEST_F(Rotation, OneProjectListReshufflesOnEveryLaterRequest) {
    MarloAds* service = ServiceWith(Entries(1));
    service->ShuffleAdCounters();
    service->SetNextAdCounter(AdTypes::BANNER);
    EXPECT_EQ(service->currentBanner, 0);
    EXPECT_EQ(service->seedValue, 6);
    for (int seed = 7; seed < 10; ++seed) {
        service->SetNextAdCounter(AdTypes::BANNER);
        EXPECT_EQ(service->currentBanner, 0);
        EXPECT_EQ(service->seedValue, seed);
    }
}

TEST_F(Rotation, TwoRunsShowTheSameOrder) {
    // Icons are requested twice per round and natives once, so over 15 rounds the 30 icon and 15
    // native requests wrap at different times and draw their seeds from the same counter.
    auto run = [&] {
        MarloAds* service = ServiceWith(Entries(6));
        service->ShuffleAdCounters();
        std::vector<int> visits;
        for (int i = 0; i < 15; ++i) {
            for (AdTypes type : {AdTypes::ICON, AdTypes::NATIVE, AdTypes::ICON}) {
                service->SetNextAdCounter(type);
                visits.push_back(service->CurrentEntry(type)->project);
            }
        }
        return visits;
    };
    auto first = run();
    // The second run gets a restarted engine and a new service, so its seeds have to begin at 0
    // again to give the same visits.
    StartEngine();
    EXPECT_EQ(run(), first);
}

TEST_F(Rotation, OtherKindsChangeNothing) {
    MarloAds* service = ServiceWith(Entries(2));
    service->ShuffleAdCounters();
    // This kind has no list to move through, so no seed is used and no entry becomes current.
    service->SetNextAdCounter(AdTypes::REWARDED);
    EXPECT_EQ(service->seedValue, 6);
    EXPECT_EQ(service->CurrentEntry(AdTypes::REWARDED), nullptr);
    EXPECT_EQ(service->CurrentEntry(AdTypes::ICON), nullptr);  // not requested yet
}

}  // namespace
}  // namespace crosspromotest
