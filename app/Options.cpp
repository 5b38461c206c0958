/*
 * Turns the argument list into an Options value, one flag at a time, and names the files of
 * screenshots. ParseOptions walks the list with an index that its helpers move past each value
 * they take; the first bad argument ends the parse, and the half-filled value is dropped with it.
 * A valued flag given twice keeps its last value, except that --press adds up. PlaySession also
 * runs a record's stored command line through ParseOptions, so dropping or tightening a flag makes
 * records that used it unplayable.
 */
#include "app/Options.h"

#include <charconv>
#include <cmath>

namespace app {
namespace {
// True only when the whole text is a number in range: "12x" and "" fail, for integers "+5" and "
// 5" do too, and so does "-5" for the unsigned seed.
template <class T> bool ParseNumber(const std::string& text, T& out) {
    if constexpr (std::is_floating_point_v<T>) {
        try {
            size_t used = 0;
            out = static_cast<T>(std::stod(text, &used));
            // "nan" and "inf" parse, but no option means them: a NaN step freezes game time.
            return used == text.size() && std::isfinite(out);
        } catch (...) {
            // stod throws on text that is no number and on values outside a double's range.
            return false;
        }
    } else {
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && p == text.data() + text.size();
    }
}
}  // namespace

std::string ScreenshotPath(const std::string& file, int frame, bool several) {
    if (!several) return file;
    size_t dot = file.rfind('.');
    size_t slash = file.rfind('/');
    // A dot before the last slash belongs to a folder, not to an extension: "out.d/shot" at frame
    // 240 becomes "out.d/shot-240".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file + "-" + std::to_string(frame);
    return file.substr(0, dot) + "-" + std::to_string(frame) + file.substr(dot);
}

std::string Usage() {
    return "usage: zelkora [--headless] [--frames N] [--fixed-dt SECONDS] [--steps-per-frame N] [--frame-times FILE] [--seed N] "
           "[--data-dir DIR]\n"
           "               [--count-frames N[,N...]] (under callgrind)\n"
           "               [--scene NAME] [--backend URL] [--autoplay|--autoplay-careless|--autoplay-person] [--levels N]\n"
           "               [--report FILE]\n"
           "               [--screenshot FILE --screenshot-frame N[,N...]] [--portrait|--landscape]\n"
           "               [--log-level info|warning|error] [--assets DIR] [--press PATH@FRAME]...\n"
           "               [--record FILE | --replay FILE] [--record-info FILE]\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        // Bound to the flag itself, so it still names the flag in fail and in the comparisons
        // below after text has moved i on to the value.
        const std::string& a = args[i];
        auto fail = [&](const std::string& why) {
            error = a + ": " + why;
            return std::nullopt;
        };
        auto text = [&](std::string& out) {
            // The next argument is taken whatever it looks like, even when it starts with dashes;
            // this fails only at the end of the list.
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        auto number = [&](auto& out) {
            std::string v;
            return text(v) && ParseNumber(v, out);
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--autoplay") o.autoplay = true;
        else if (a == "--autoplay-careless") o.autoplay = o.autoplayCareless = true;
        else if (a == "--autoplay-person") o.autoplay = o.autoplayPerson = true;
        else if (a == "--portrait") o.portrait = true;
        else if (a == "--landscape") o.portrait = false;
        else if (a == "--frames") {
            int n = 0;
            // 0 is allowed: the run is then over before its first frame.
            if (!number(n) || n < 0) return fail("needs a frame count");
            o.frames = n;
        } else if (a == "--fixed-dt") {
            double d = 0;
            if (!number(d) || d <= 0 || d > 1) return fail("needs seconds in (0, 1]");
            o.fixedDt = d;
        } else if (a == "--frame-times") {
            if (!text(o.frameTimes) || o.frameTimes.empty()) return fail("needs a file");
        } else if (a == "--steps-per-frame") {
            if (!number(o.stepsPerFrame) || o.stepsPerFrame < 1 || o.stepsPerFrame > 16)
                return fail("needs a count from 1 to 16");
        } else if (a == "--seed") {
            if (!number(o.seed)) return fail("needs a number");
        } else if (a == "--levels") {
            if (!number(o.levels) || o.levels < 1) return fail("needs a count");
        } else if (a == "--screenshot-frame" || a == "--count-frames") {
            std::string v;
            if (!text(v)) return fail("needs frame numbers");
            std::vector<int>& frames = a == "--count-frames" ? o.countFrames : o.screenshotFrames;
            // The list replaces the default frame 120, or an earlier list, instead of adding to
            // it.
            frames.clear();
            size_t start = 0;
            // Equal counts too: after "60," start is 3, the size, so the empty last part is read
            // and refused. "60,240" gives 60, then 240 from start 3, and ends there for want of
            // another comma.
            while (start <= v.size()) {
                size_t comma = v.find(',', start);
                std::string part = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                int f = 0;
                if (!ParseNumber(part, f) || f < 0) return fail("needs frame numbers like 120 or 60,240");
                frames.push_back(f);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--press") {
            std::string v;
            if (!text(v)) return fail("needs PATH@FRAME");
            // The last @ splits the text, so a path may hold one itself: "A@b@400" presses "A@b"
            // at frame 400. An empty path or a missing frame is refused.
            size_t at = v.rfind('@');
            int f = 0;
            if (at == std::string::npos || at == 0 || !ParseNumber(v.substr(at + 1), f) || f < 0)
                return fail("needs PATH@FRAME, like Canvas/MainMenu/Play@400");
            o.presses.push_back({v.substr(0, at), f});
        } else if (a == "--data-dir" || a == "--scene" || a == "--backend" || a == "--report" || a == "--screenshot" ||
                   a == "--assets" || a == "--log-level" || a == "--record" || a == "--replay" || a == "--record-info") {
            std::string v;
            if (!text(v)) return fail("needs a value");
            // --log-level has no branch of its own: it is what remains when the other names do not
            // match. A flag added to the condition above needs a branch here, or its value is held
            // to the three level words.
            if (a == "--data-dir") o.dataDir = v;
            else if (a == "--scene") o.scene = v;
            else if (a == "--backend") o.backend = v;
            else if (a == "--report") o.report = v;
            else if (a == "--screenshot") o.screenshot = v;
            else if (a == "--assets") o.assetsDir = v;
            else if (a == "--record") o.record = v;
            else if (a == "--replay") o.replay = v;
            else if (a == "--record-info") o.recordInfo = v;
            else if (v == "info" || v == "warning" || v == "error") o.logLevel = v;
            else return fail("is info, warning or error");
        } else {
            error = "unknown argument: " + a;
            return std::nullopt;
        }
    }
    if (!o.record.empty() && !o.replay.empty()) {
        error = "--record and --replay: one or the other";
        return std::nullopt;
    }
    return o;
}

}  // namespace app
