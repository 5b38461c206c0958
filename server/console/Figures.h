#pragma once
// The figures a studio looks at: game starts and creative downloads per project, platform and
// day, counted from the access logs and kept as per-day counters in the database.
//
// Why counters fed from the logs, not the page reading the logs: the logs grow without end,
// are rotated away and lie on each instance's machine; the page would read all of them at
// every view. The logs are what each piece writes anyway (an instance's JSON lines, nginx's
// combined lines), so no request pays for counting, and an importer that fails or restarts
// goes on from the offset it stored: a line is counted once, in the same transaction as the
// offset that passes it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "server/catalogue/Database.h"

namespace console {

struct FigureKey {
    int32_t project = 0;
    std::string kind;      // "start" or "download"
    std::string platform;  // a start's platform ("other" when the kit names none it knows); "" for a download
    std::string day;       // "YYYY-MM-DD", UTC
    auto operator<=>(const FigureKey&) const = default;
};
using FigureCounts = std::map<FigureKey, int64_t>;

// Adds what one access log line counts: an instance's JSON line of a "/zelk/fetchproject.php"
// answered with the project's record (not "refused" with the kit's error text) is a start; nginx's combined line of a GET of
// "/marloads/ads/<project>/..." answered 200 is a download (a 206 is a piece of one, a 304
// a cached copy). False when the line counts nothing.
bool CountLogLine(std::string_view line, FigureCounts& counts);

// Reads the lines added to access logs since the last import (by any instance) into the
// counters, over a connection of its own. Only projects that exist are counted.
class FiguresImporter {
public:
    explicit FiguresImporter(catalogue::Connection& db);
    bool Prepare(std::string* error);
    // Counts the complete lines `path` gained; false with `error` when it could not (nothing
    // is then counted, and the next call tries the same lines again).
    bool Import(const std::string& path, std::string* error, size_t chunkBytes = 4 << 20);

private:
    catalogue::Connection& db_;
};

// One day's count of a series, as the page plots it.
struct FigureRow {
    std::string kind, platform, day;
    int64_t count = 0;
};

// A bar plot of consecutive days (day, count) as inline SVG; the title and labels
// are escaped.
std::string PlotSvg(const std::string& title, const std::vector<std::pair<std::string, int64_t>>& perDay);

// "YYYY-MM-DD" of a time in seconds since 1970, UTC.
std::string DayOf(int64_t seconds);

}  // namespace console
