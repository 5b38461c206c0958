// The figures' counting from access log lines: an instance's JSON lines of answered start-ups,
// nginx's lines of whole creative downloads, and everything else passed over.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server/console/Figures.h"

namespace console {
namespace {

FigureCounts CountFile(const std::string& path) {
    std::ifstream in(path);
    FigureCounts counts;
    for (std::string line; std::getline(in, line);) CountLogLine(line, counts);
    return counts;
}

TEST(Figures, StartsAndDownloadsAreCountedPerProjectPlatformAndDay) {
    // Two projects of one account on two platforms over two days, one of another account and
    // one that does not exist (the importer keeps only projects there are). A start-up refused
    // (429) or answered with the kit's error text ("refused"), another request, a partial (206),
    // a cached (304) and a HEAD count nothing. nginx's local times are counted on their UTC day
    // (00:30 +0100 on the 15th is the 14th).
    FigureCounts expected = {
        {{1001, "start", "Google", "2027-01-14"}, 2}, {{1001, "start", "Apple", "2027-01-14"}, 1},
        {{1001, "start", "Google", "2027-01-15"}, 1}, {{1002, "start", "Apple", "2027-01-15"}, 1},
        {{1002, "start", "other", "2027-01-15"}, 1},  {{1005, "start", "Google", "2027-01-15"}, 1},
        {{4242, "start", "Google", "2027-01-15"}, 1}, {{1001, "download", "", "2027-01-14"}, 1},
        {{1001, "download", "", "2027-01-15"}, 1},    {{1002, "download", "", "2027-01-14"}, 1},
        {{1005, "download", "", "2027-01-15"}, 1},
    };
    EXPECT_EQ(CountFile(ZELK_TEST_DATA_DIR "/fixtures/figures.log"), expected);
}

TEST(Figures, APlotIsEscapedSvgScaledToItsHighestDay) {
    std::string svg = PlotSvg("Starts on <b>", {{"2027-01-14", 2}, {"2027-01-15", 4}});
    EXPECT_EQ(svg.rfind("<svg class=\"plot\" viewBox=", 0), 0u);
    EXPECT_NE(svg.find("Starts on &lt;b&gt;"), std::string::npos);
    EXPECT_EQ(svg.find("<b>"), std::string::npos);
    EXPECT_NE(svg.find("<title>2027-01-15: 4</title>"), std::string::npos);
    EXPECT_NE(svg.find(">4</text>"), std::string::npos) << "the axis names the highest day";
    EXPECT_EQ(DayOf(1800000000), "2027-01-15");
}

}  // namespace
}  // namespace console
