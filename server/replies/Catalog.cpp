/*
 * Loads the catalogue from a folder of JSON files and offers small lookups over the result. Load
 * reads each file through ReadJson into one reused document, then turns it into typed records or
 * keeps parts as raw JSON. Syntax errors come back from ReadJson as false, while a missing member
 * or a wrong type throws and is caught at the end of Load; either way the caller gets no catalogue
 * rather than a partly filled one.
 */
#include "server/replies/Catalog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace backend {
namespace {

// Reads one catalogue file; a missing file is an empty document (null).
bool ReadJson(const std::string& path, Json& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Clears what the caller's document held: Load reuses one for all files, and without this
        // a missing placements.json would be read as the projects parsed just before.
        out = nullptr;
        return true;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        out = Json::parse(text.str());
        return true;
    } catch (const std::exception& e) {
        if (error) *error = path + ": " + e.what();
        return false;
    }
}

int ProjectKey(const std::string& key) {
    size_t used = 0;
    int id = std::stoi(key, &used);
    // stoi stops at the first character that is not a digit, so "12abc" would pass as 12;
    // comparing the count of characters used refuses it. With no number, or one out of range, stoi
    // throws by itself, and Load's catch reports both cases.
    if (used != key.size()) throw std::invalid_argument("not a project id: " + key);
    return id;
}

}  // namespace

bool Project::PublishedOn(const std::string& platform) const {
    return std::find(platforms.begin(), platforms.end(), platform) != platforms.end();
}

// With two projects of one id the first wins. The pointer goes into `projects`, so it holds only
// until that vector changes.
const Project* Catalog::FindProject(int id) const {
    for (const auto& p : projects)
        if (p.id == id) return &p;
    return nullptr;
}

bool Catalog::KnowsSignature(const std::string& signature) const {
    return std::any_of(projects.begin(), projects.end(), [&](const Project& p) { return p.signature == signature; });
}

std::optional<Catalog> Catalog::Load(const std::string& folder, std::string* error) {
    if (!std::filesystem::is_directory(folder)) {
        if (error) *error = folder + ": not a folder";
        return std::nullopt;
    }
    Catalog catalog;
    catalog.adsFolder = folder + "/ads";
    std::string file;
    try {
        Json doc;
        file = folder + "/projects.json";
        if (!ReadJson(file, doc, error)) return std::nullopt;
        if (!doc.is_null()) {
            for (const auto& p : doc.at("Projects")) {
                Project project;
                // `at` throws when a member is absent, which makes these four required; Record
                // falls back to an empty object and StoreLinks to no links.
                project.id = p.at("ProjectId").get<int>();
                project.name = p.at("Name").get<std::string>();
                project.signature = p.at("Signature").get<std::string>();
                project.platforms = p.at("Platforms").get<std::vector<std::string>>();
                project.record = p.value("Record", Json::object());
                if (p.contains("StoreLinks")) project.storeLinks = p.at("StoreLinks").get<std::map<std::string, std::string>>();
                catalog.projects.push_back(std::move(project));
            }
        }
        file = folder + "/placements.json";
        if (!ReadJson(file, doc, error)) return std::nullopt;
        if (!doc.is_null())
            for (const auto& [key, list] : doc.items()) {
                // The list is kept as raw JSON, with no typed conversion that would throw, so its
                // shape is tested by hand.
                if (!list.is_array()) throw std::invalid_argument("placements of " + key + " are not a list");
                catalog.placements[ProjectKey(key)] = list;
            }
        file = folder + "/adids.json";
        if (!ReadJson(file, doc, error)) return std::nullopt;
        if (!doc.is_null())
            for (const auto& [key, set] : doc.items()) {
                AdIdSet ids;
                ids.banners = set.value("Banners", Json::array());
                ids.adIds = set.value("AdIds", Json::array());
                catalog.adIds[ProjectKey(key)] = std::move(ids);
            }
        file = folder + "/promotions.json";
        if (!ReadJson(file, doc, error)) return std::nullopt;
        if (!doc.is_null())
            for (const auto& [key, list] : doc.items()) catalog.promotions[ProjectKey(key)] = list.get<std::vector<int>>();
        file = folder + "/promotexts.json";
        if (!ReadJson(file, doc, error)) return std::nullopt;
        if (!doc.is_null())
            for (const auto& line : doc)
                catalog.promoLines.push_back({line.at("Project").get<int>(), line.at("PromoMessage").get<std::string>()});
        file = folder + "/creatives.json";
        if (!ReadJson(file, doc, error)) return std::nullopt;
        if (!doc.is_null())
            for (const auto& c : doc)
                catalog.creatives.push_back(
                    {c.at("Project").get<int>(), c.at("AdType").get<int>(), c.at("FileLink").get<std::string>()});
        file = folder + "/settings.json";
        if (!ReadJson(file, doc, error)) return std::nullopt;
        if (!doc.is_null()) {
            catalog.inEEA = doc.value("InEEA", false);
            catalog.projectIdMember = doc.value("ProjectIdMember", std::string("Id"));
        }
    } catch (const std::exception& e) {
        // `file` is set before each read, so an error that speaks only of a member still tells
        // which file it came from.
        if (error) *error = file + ": " + e.what();
        return std::nullopt;
    }
    return catalog;
}

bool IsSafeRelativePath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
        return false;
    std::stringstream in(path);
    std::string segment;
    // Segments are compared as text, without touching the disk: "5/../x" stops at "..", "5//x" at
    // the empty segment.
    while (std::getline(in, segment, '/'))
        if (segment.empty() || segment == "." || segment == "..") return false;
    return true;
}

}  // namespace backend
