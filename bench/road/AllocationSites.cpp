// road_allocation_sites [agents=500] [frames=3000]: where the steady frames of the
// road benchmark (the same road, warm-up and fixed step as BM_Road) allocate. Records the
// call stack of every heap allocation of the measured frames and prints the frames'
// allocations (mean, median, 99th percentile) split into those the physics step makes and
// the rest, then each call site with its count. Symbols through addr2line (binutils).
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/road/RoadWorld.h"
#include "bench/support/CountingAllocator.h"

extern "C" {
// The C library's calloc under its internal name, which no public header declares. The record
// table comes from it.
void* __libc_calloc(size_t, size_t);
}

namespace {
constexpr int kDepth = 24;
// At 200 bytes a record on a 64-bit system (two ints and 24 pointers) the full table takes 60 MB.
constexpr int kMaxRecords = 300000;
struct Record {
    int frame;
    int depth;
    void* pc[kDepth];
};
// A plain array of fixed size, because a growing container would itself allocate while an
// allocation is being noted.
Record* records = nullptr;
int recorded = 0;
long missed = 0;
// True only during a measured step, so setup, warm-up and the later report leave no records.
bool armed = false;
int currentFrame = 0;
thread_local bool inside = false;

// Runs inside every observed allocation. Once the table is full, further ones are only counted in
// missed, and the report then says that some are absent.
void Note() {
    if (!armed || inside) return;
    if (recorded >= kMaxRecords) {
        ++missed;
        return;
    }
    // backtrace may allocate, which would call Note again; the flag makes that nested call return
    // at once.
    inside = true;
    Record& r = records[recorded++];
    r.frame = currentFrame;
    r.depth = backtrace(r.pc, kDepth);
    inside = false;
}

// "function (file:line)" for an address: addr2line for this program, the dynamic symbol
// table for shared libraries.
class Symbols {
public:
    std::string Name(void* pc) {
        // One call site recurs in many frames and each lookup may start a process, so every
        // address is resolved once and then served from the map.
        auto it = names_.find(pc);
        if (it != names_.end()) return it->second;
        std::string name = Look(pc);
        names_[pc] = name;
        return name;
    }

private:
    std::string Look(void* pc) {
        Dl_info info{};
        if (!dladdr(pc, &info)) return "?";
        const char* module = info.dli_fname ? info.dli_fname : "?";
        const char* base = std::strrchr(module, '/');
        base = base ? base + 1 : module;
        if (std::strstr(module, "road_allocation_sites")) {
            // Subtracting the load address gives the address within the program file. The further
            // 1 steps back from the return address into the call itself, so the line found is that
            // of the call: 0x5555555561a5 with base 0x555555554000 becomes 0x21a4.
            const auto offset = reinterpret_cast<uintptr_t>(pc) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
            char command[512];
            // The process id is spelled out because /proc/self in the child would mean the child,
            // not this program.
            std::snprintf(command, sizeof command, "addr2line -f -C -e /proc/%d/exe 0x%lx", static_cast<int>(getpid()),
                          static_cast<unsigned long>(offset));
            if (FILE* p = popen(command, "r")) {
                // addr2line answers with two lines, the function and then file:line. A line that
                // cannot be read becomes an empty string.
                char fn[1024] = "", where[1024] = "";
                if (!std::fgets(fn, sizeof fn, p)) fn[0] = 0;
                if (!std::fgets(where, sizeof where, p)) where[0] = 0;
                pclose(p);
                fn[std::strcspn(fn, "\n")] = 0;
                where[std::strcspn(where, "\n")] = 0;
                // Cuts the path down to start at platform/, game/ or bench/, tried in that order;
                // the + 1 skips the slash. A path with none of them stays whole.
                const char* w = std::strstr(where, "/platform/") ? std::strstr(where, "/platform/") + 1
                                : std::strstr(where, "/game/")   ? std::strstr(where, "/game/") + 1
                                : std::strstr(where, "/bench/")  ? std::strstr(where, "/bench/") + 1
                                                                 : where;
                if (std::strncmp(w, "??", 2) == 0) return fn;  // no line tables
                return std::string(fn) + " (" + w + ")";
            }
        }
        // For a library the name is the file name, followed by the symbol if the dynamic table has
        // one. The space between them is what " malloc" and its like in main match on.
        std::string name = base;
        if (info.dli_sname) {
            int status = 0;
            // Returns a malloc'd buffer, or null for a name that is not mangled C++, in which case
            // the raw symbol is used. free accepts null.
            char* d = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            name += std::string(" ") + (d ? d : info.dli_sname);
            std::free(d);
        }
        return name;
    }
    std::map<void*, std::string> names_;
};

bool Inside(const std::string& name, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (name.find(w) != std::string::npos) return true;
    return false;
}

// Needs at least one frame, which main ensures. For 3000 frames the median is sorted[1500] and the
// 99th percentile sorted[2970].
void Summary(const char* what, const std::vector<int>& perFrame) {
    std::vector<int> sorted = perFrame;
    std::sort(sorted.begin(), sorted.end());
    long total = 0;
    for (int n : perFrame) total += n;
    const size_t n = sorted.size();
    std::printf("%-8s %7ld allocations, per frame mean %.4f, median %d, p99 %d\n", what, total, static_cast<double>(total) / n,
                sorted[n / 2], sorted[std::min(n - 1, n * 99 / 100)]);
}

}  // namespace

int main(int argc, char** argv) {
    const int agents = argc > 1 ? std::atoi(argv[1]) : 500;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 3000;
    // atoi yields 0 for text that is no number, so such arguments end here as well.
    if (agents <= 0 || frames <= 0) {
        std::fprintf(stderr, "usage: road_allocation_sites [agents > 0] [frames > 0]\n");
        return 2;
    }
    records = static_cast<Record*>(__libc_calloc(kMaxRecords, sizeof(Record)));
    void* warm[2];
    backtrace(warm, 2);  // the unwinder loads itself (and allocates) here, not while recording
    benchsupport::SetAllocationObserver(&Note);

    benchroad::Road road = benchroad::BuildRoad(agents);
    road.engine->StepFrames(benchroad::kWarmUpFrames, 1.0 / 60);  // BM_Road's warm-up
    // The loop variable is the global that Note stamps on each record, and it later indexes the
    // per-frame counts.
    for (currentFrame = 0; currentFrame < frames; ++currentFrame) {
        armed = true;
        road.engine->Step(1.0 / 60);
        armed = false;
    }

    // A record belongs to physics when the innermost named frame outside the allocator and
    // the standard library is physics code (ours or Bullet's).
    Symbols symbols;
    std::vector<int> physics(frames), other(frames);
    std::map<std::string, std::pair<int, std::string>> sites;  // innermost frame -> count, callers
    for (int i = 0; i < recorded; ++i) {
        const Record& r = records[i];
        std::string site, callers;
        int shown = 0;
        // Entry 0 is Note itself. The walk goes outward until main, or until five callers are
        // collected after the site.
        for (int d = 1; d < r.depth && shown < 5; ++d) {
            std::string name = symbols.Name(r.pc[d]);
            if (name.rfind("main", 0) == 0) break;
            if (Inside(name, {"operator new", " malloc", " calloc", " realloc", "Note", "::Count()", "std::", "__gnu_cxx",
                              "libstdc++"}))
                continue;
            // The first name that survives the filter becomes the site, and later ones its
            // callers. If none survives, the site stays empty and the record counts under "other".
            if (site.empty()) site = name;
            else {
                callers += "\n      <- " + name;
                ++shown;
            }
        }
        const bool fromPhysics =
            Inside(site, {"Physics", "libBullet", "libLinearMath", "physics_detail", "Collider", "Rigidbody"});
        ++(fromPhysics ? physics : other)[r.frame];
        auto& s = sites[site];
        // Sites are merged by innermost name alone, so the callers printed are those of the first
        // stack seen there.
        if (s.first++ == 0) s.second = callers;
    }
    std::printf("BM_Road/%d: %d steady frames after %d warm-up frames%s\n", agents, frames, benchroad::kWarmUpFrames,
                missed ? " (some allocations not recorded)" : "");
    Summary("physics", physics);
    Summary("other", other);
    // The map is sorted by name, so the counts are copied into a vector to be listed with the
    // largest first.
    std::vector<std::pair<int, std::string>> order;
    for (const auto& [site, s] : sites) order.push_back({s.first, site});
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [count, site] : order) std::printf("%7d  %s%s\n", count, site.c_str(), sites[site].second.c_str());
    return 0;
}
