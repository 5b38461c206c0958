/*
 * Counts project starts and creative downloads per day from log files, stores the sums in the
 * database, and draws daily counts as an SVG bar chart. CountLogLine chooses a parser by the
 * line's first character, and both parsers add to one map keyed by project, kind, platform and UTC
 * day. FiguresImporter::Import reads a log in chunks from a stored offset and commits each chunk's
 * counts together with the new offset, so an interrupted run resumes without counting that chunk
 * twice. Prepare must succeed on the connection first, because Import runs its statements by name.
 */
#include "server/console/Figures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "server/console/Rules.h"
#include "server/console/Web.h"

namespace console {
namespace {

constexpr std::string_view kStartPath = "/zelk/fetchproject.php";
constexpr std::string_view kCreativePrefix = "/marloads/ads/";

// A project id as a path or a form carries it; 0 when it is none.
int32_t ProjectOf(std::string_view text) {
    int32_t id = 0;
    return ProjectIdProblem(text, &id) ? 0 : id;
}

bool CountInstanceLine(std::string_view line, FigureCounts& counts) {
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object and so is not counted.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || j.value("path", std::string()) != kStartPath || j.value("status", 0) != 200 ||
        j.value("refused", false))
        return false;
    // Looking up a missing key adds a null here, which fails the type test.
    if (!j["time"].is_number_integer() || !j["project"].is_string()) return false;
    int32_t project = ProjectOf(j["project"].get<std::string>());
    if (!project) return false;
    std::string platform = j.value("platform", std::string());
    // What a client typed is kept only when it is a platform the kit has.
    if (!KnownPlatform(platform)) platform = "other";
    ++counts[{project, "start", platform, DayOf(j["time"].get<int64_t>())}];
    return true;
}

// nginx's "combined": ADDR - USER [02/Jan/2027:00:56:22 +0000] "GET /path HTTP/1.1" 200 1234 "ref" "agent"
bool CountNginxLine(std::string_view line, FigureCounts& counts) {
    size_t open = line.find('['), close = line.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
    std::string stamp(line.substr(open + 1, close - open - 1));
    std::tm t{};
    char month[4] = {};
    int zone = 0;
    // `%3c` writes no terminator, and `%d` takes the zone with its sign. All seven fields must be
    // read.
    if (std::sscanf(stamp.c_str(), "%2d/%3c/%4d:%2d:%2d:%2d %d", &t.tm_mday, month, &t.tm_year, &t.tm_hour, &t.tm_min, &t.tm_sec,
                    &zone) != 7)
        return false;
    static const std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // The position gives the month: "Mar" is at 6, so tm_mon is 2. A match across two names, such
    // as "anF" at 1, is not a multiple of 3 and is refused.
    size_t m = kMonths.find(std::string_view(month, 3));
    if (m == std::string_view::npos || m % 3) return false;
    t.tm_mon = static_cast<int>(m / 3);
    t.tm_year -= 1900;
    // The sign is split off so that hours and minutes can be taken from a positive number. For
    // -0330 that is 3 * 3600 + 30 * 60 = 12600 seconds, which are added to the local time to reach
    // UTC.
    int sign = zone < 0 ? -1 : 1;
    zone *= sign;
    int64_t seconds = static_cast<int64_t>(timegm(&t)) - sign * ((zone / 100) * 3600 + (zone % 100) * 60);

    size_t quote = line.find('"', close);
    if (quote == std::string_view::npos) return false;
    size_t end = line.find('"', quote + 1);
    if (end == std::string_view::npos) return false;
    std::string_view request = line.substr(quote + 1, end - quote - 1);
    if (request.rfind("GET ", 0) != 0) return false;
    // Without a second space the length is huge, and substr cuts it to the rest of the request.
    std::string_view path = request.substr(4, request.find(' ', 4) - 4);
    path = path.substr(0, path.find('?'));
    if (path.rfind(kCreativePrefix, 0) != 0) return false;
    path.remove_prefix(kCreativePrefix.size());
    size_t slash = path.find('/');
    // A file name must follow the project: "12" and "12/" are not downloads.
    if (slash == std::string_view::npos || slash + 1 == path.size()) return false;
    int32_t project = ProjectOf(path.substr(0, slash));
    std::string_view rest = line.substr(end + 1);
    // The status stands right after the closing quote. Only 200 counts, so a partial (206) or
    // unchanged (304) reply does not.
    if (!project || rest.substr(0, 5) != " 200 ") return false;
    ++counts[{project, "download", "", DayOf(seconds)}];
    return true;
}

struct Statement {
    const char* name;
    const char* sql;
};

// `f_add` inserts nothing for a project that is not in the table, and that is no error, so one
// unknown id does not stop the import. When the day already has a row, the new count is added to
// it.
const Statement kStatements[] = {
    {"f_log_insert",
     "INSERT INTO figures_logs (source, identity, offset_bytes) VALUES ($1, $2, 0) ON CONFLICT (source, identity) DO NOTHING"},
    {"f_log_lock", "SELECT offset_bytes FROM figures_logs WHERE source = $1 AND identity = $2 FOR UPDATE"},
    {"f_log_move", "UPDATE figures_logs SET offset_bytes = $3, read_at = now() WHERE source = $1 AND identity = $2"},
    {"f_add",
     "INSERT INTO daily_figures (project_id, kind, platform, day, count) "
     "SELECT $1::integer, $2, $3, $4::date, $5::bigint WHERE EXISTS (SELECT 1 FROM projects WHERE id = $1::integer) "
     "ON CONFLICT (project_id, kind, platform, day) DO UPDATE SET count = daily_figures.count + EXCLUDED.count"},
};

}  // namespace

// The day is the UTC one, whatever the server's time zone, so both kinds of log agree on it.
std::string DayOf(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[16];
    std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
    return out;
}

bool CountLogLine(std::string_view line, FigureCounts& counts) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return false;
    return line.front() == '{' ? CountInstanceLine(line, counts) : CountNginxLine(line, counts);
}

FiguresImporter::FiguresImporter(catalogue::Connection& db) : db_(db) {}

bool FiguresImporter::Prepare(std::string* error) {
    for (const auto& s : kStatements)
        if (!db_.Prepare(s.name, s.sql, error)) return false;
    return true;
}

// `chunkBytes` is the read size and also the limit on a line's length. It must be above zero,
// because a read shorter than it is what ends the loop.
bool FiguresImporter::Import(const std::string& path, std::string* error, size_t chunkBytes) {
    auto fail = [&](const std::string& why) {
        db_.Run("ROLLBACK");
        if (error) *error = path + ": " + why;
        return false;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return true;  // not written yet: nothing to count
    if (fd < 0) return fail("cannot be read");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail("cannot be read");
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::error_code ignored;
    std::string source = std::string(host) + ":" + std::filesystem::absolute(path, ignored).string();
    // Device and inode tell a rotated log from its predecessor at the same path: the new file has
    // a row of its own and starts at offset 0.
    std::string identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    std::string chunk;
    for (;;) {
        if (!db_.Run("BEGIN").ok()) return fail("the database is not reachable");
        // Makes sure there is a row to lock. The lock taken next is held until the transaction
        // ends, so a second importer of the same log waits and then sees the moved offset.
        if (!db_.Exec("f_log_insert", {source, identity}).ok()) return fail("its offset could not be stored");
        auto at = db_.Exec("f_log_lock", {source, identity});
        if (!at.ok() || at.rows() != 1) return fail("its offset could not be read");
        int64_t offset = at.Int64(0, 0);
        // Asked again in each round, as the file may have been written to or emptied since the
        // last one.
        if (::fstat(fd, &st) != 0) return fail("cannot be read");
        if (st.st_size < offset) offset = 0;  // emptied where it lies: counted again from its start
        chunk.resize(chunkBytes);
        ssize_t n = ::pread(fd, chunk.data(), chunk.size(), offset);
        if (n < 0) return fail("cannot be read");
        chunk.resize(static_cast<size_t>(n));
        size_t last = chunk.rfind('\n');
        if (last == std::string::npos) {
            if (chunk.size() < chunkBytes) {  // the rest is a line still being written
                // Also undoes an offset row inserted in this round; the next run inserts it again
                // at 0.
                db_.Run("ROLLBACK");
                return true;
            }
            // A line longer than a whole chunk is no log line of ours: passed over.
            std::fprintf(stderr, "console: a line of %s over %zu bytes is not counted\n", path.c_str(), chunkBytes);
            // Treats the whole chunk as read, so the offset moves past it.
            last = chunk.size() - 1;
        } else {
            FigureCounts counts;
            size_t start = 0;
            // The character at `last` is a newline, so the search in this loop finds an end each
            // time.
            while (start <= last) {
                size_t end = chunk.find('\n', start);
                CountLogLine(std::string_view(chunk).substr(start, end - start), counts);
                start = end + 1;
            }
            // The lines were summed first, so each key costs one statement per chunk.
            for (const auto& [key, count] : counts)
                if (!db_.Exec("f_add", {std::to_string(key.project), key.kind, key.platform, key.day, std::to_string(count)})
                         .ok())
                    return fail("its counts could not be stored: " + db_.LastError());
        }
        // Moves to just after the last complete line: from offset 100 with the newline at index
        // 41, the next offset is 142. A partial line behind it is read again later.
        if (!db_.Exec("f_log_move", {source, identity, std::to_string(offset + static_cast<int64_t>(last) + 1)}).ok() ||
            !db_.Run("COMMIT").ok())
            return fail("its counts could not be stored: " + db_.LastError());
        if (chunk.size() < chunkBytes) return true;
    }
}

std::string PlotSvg(const std::string& title, const std::vector<std::pair<std::string, int64_t>>& perDay) {
    // In the picture's own units; the page scales it to the screen's width.
    constexpr int kWidth = 600, kHeight = 230, kLeft = 56, kRight = 10, kTop = 12, kBottom = 40;
    // Starts at 1 so that a span of zero counts does not divide by zero below.
    int64_t top = 1;
    for (const auto& [day, n] : perDay) top = std::max(top, n);
    size_t days = std::max<size_t>(perDay.size(), 1);
    double slot = double(kWidth - kLeft - kRight) / double(days);
    double plotHeight = kHeight - kTop - kBottom;
    auto num = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f", v);
        return std::string(b);
    };
    std::string svg = "<svg class=\"plot\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                      "\" role=\"img\" aria-label=\"" + Escape(title) +
                      "\" font-family=\"system-ui,sans-serif\" font-size=\"18\">" + "<title>" + Escape(title) + "</title>";
    // Axis: the highest count and zero.
    svg += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(kTop) + "\" x2=\"" +
           std::to_string(kWidth - kRight) + "\" y2=\"" + std::to_string(kTop) + "\" stroke=\"#e3e6ea\"/>";
    svg += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(kHeight - kBottom) + "\" x2=\"" +
           std::to_string(kWidth - kRight) + "\" y2=\"" + std::to_string(kHeight - kBottom) + "\" stroke=\"#8a93a3\"/>";
    svg += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + std::to_string(kTop + 6) +
           "\" text-anchor=\"end\" fill=\"#5b6475\">" + std::to_string(top) + "</text>";
    svg += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + std::to_string(kHeight - kBottom + 6) +
           "\" text-anchor=\"end\" fill=\"#5b6475\">0</text>";
    for (size_t i = 0; i < perDay.size(); ++i) {
        const auto& [day, n] = perDay[i];
        // The plot is 178 units high with its base at 190. With a highest count of 40, a day with
        // 10 gets a bar of 44.5 starting at y 145.5.
        double h = plotHeight * double(n) / double(top);
        // A gap of 12% on each side leaves 76% of the slot for the bar.
        double x = kLeft + slot * double(i) + slot * 0.12;
        svg += "<rect x=\"" + num(x) + "\" y=\"" + num(kHeight - kBottom - h) + "\" width=\"" + num(slot * 0.76) +
               "\" height=\"" + num(h) + "\" fill=\"#2e7dd7\"><title>" + Escape(day) + ": " + std::to_string(n) +
               "</title></rect>";
    }
    // The first and the last day under the axis (enough to read the span on a phone).
    if (!perDay.empty()) {
        svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kHeight - 12) + "\" fill=\"#5b6475\">" +
               Escape(perDay.front().first) + "</text>";
        svg += "<text x=\"" + std::to_string(kWidth - kRight) + "\" y=\"" + std::to_string(kHeight - 12) +
               "\" text-anchor=\"end\" fill=\"#5b6475\">" + Escape(perDay.back().first) + "</text>";
    }
    return svg + "</svg>";
}

}  // namespace console
