// The game's command line: every number is checked, none that is not finite passes.
#include "app/Options.h"

#include <gtest/gtest.h>

namespace {

TEST(Options, NumbersThatAreNotFiniteAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* says;  // null: accepted
    } cases[] = {
        {{"--fixed-dt", "0.02"}, nullptr},
        {{"--fixed-dt", "nan"}, "--fixed-dt: needs seconds in (0, 1]"},
        {{"--fixed-dt", "NaN"}, "--fixed-dt: needs seconds in (0, 1]"},
        {{"--fixed-dt", "-nan"}, "--fixed-dt: needs seconds in (0, 1]"},
        {{"--fixed-dt", "inf"}, "--fixed-dt: needs seconds in (0, 1]"},
        {{"--fixed-dt", "infinity"}, "--fixed-dt: needs seconds in (0, 1]"},
        {{"--fixed-dt", "1e-400"}, "--fixed-dt: needs seconds in (0, 1]"},
        {{"--fixed-dt", "0.02x"}, "--fixed-dt: needs seconds in (0, 1]"},
        {{"--frames", "nan"}, "--frames: needs a frame count"},
        {{"--seed", "inf"}, "--seed: needs a number"},
        {{"--screenshot-frame", "60,nan"}, "--screenshot-frame: needs frame numbers"},
        {{"--count-frames", "212,25507"}, nullptr},
        {{"--count-frames", "-1"}, "--count-frames: needs frame numbers"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto options = app::ParseOptions(c.args, error);
        if (!c.says) {
            EXPECT_TRUE(options) << c.args[0] << " " << c.args[1] << ": " << error;
            continue;
        }
        EXPECT_FALSE(options) << c.args[0] << " " << c.args[1];
        // Searched for as a part of the error, so the parser may add words around it without
        // breaking the test.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.args[1] << ": " << error;
    }
}

}  // namespace
