#pragma once
// Every reply of the kit's requests, built once from a catalogue snapshot: a request only looks
// its reply up (the error texts, which echo what was sent, are put together per request). The
// development back end and zelkora-server answer through this one table.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "server/replies/Catalog.h"
#include "server/replies/Form.h"

namespace backend {

struct Reply {
    int status = 200;
    std::shared_ptr<const std::string> body;
    const char* contentType = "text/plain; charset=UTF-8";
};

class Replies {
public:
    // The form posts the kit makes, in the order of a game's start.
    static const std::vector<std::string>& PostPaths();

    explicit Replies(const Catalog& catalog);
    // The replies of `catalog` where only the projects in `changed` (and those they affect,
    // which the caller includes) differ from `previous`: every other project's replies are
    // shared with it, not built again.
    Replies(const Catalog& catalog, const Replies& previous, const std::set<int>& changed);
    Replies(const Replies&) = delete;
    Replies& operator=(const Replies&) = delete;

    bool IsPostPath(std::string_view path) const;
    // The reply to a form post to one of PostPaths(); an error text for anything it lacks.
    Reply Answer(std::string_view path, const FormFields& fields) const;
    // The consent region endpoint's reply.
    Reply ConsentRegion() const { return consent_; }

    std::size_t ProjectCount() const { return projects_.size(); }

private:
    struct PlatformReplies {
        bool published = false;
        std::shared_ptr<const std::string> crossPromoProjects;
        std::string downloadLink;  // the store page as JSON, closing a creative record
    };
    struct ProjectReplies {
        int id = 0;
        std::string signature;
        std::shared_ptr<const std::string> record;      // fetchproject
        std::shared_ptr<const std::string> placements;  // fetchadplacements
        std::shared_ptr<const std::string> adIds;       // fetchServerAdIds
        PlatformReplies platforms[4];                   // Google, Apple, Amazon, UDP
        // Its creative records in the catalogue's order, each up to its store page.
        std::vector<std::string> creatives;
    };
    struct Entry {
        std::shared_ptr<const ProjectReplies> replies;
        // Where the project's first creative stands in the catalogue: a reply naming several
        // projects lists them in that order (each project's records in catalogue order).
        std::size_t firstCreative = SIZE_MAX;
    };

    void Build(const Catalog& catalog, const Replies* previous, const std::set<int>* changed);
    static std::shared_ptr<const ProjectReplies> BuildProject(
        const Catalog& catalog, const Project& p, const std::vector<std::size_t>& creatives,
        const std::unordered_map<int, std::vector<const PromoLine*>>& lines);

    Reply FetchProject(const FieldSet& f) const;
    Reply FetchPlacements(const FieldSet& f) const;
    Reply FetchAdIds(const FieldSet& f) const;
    Reply FetchCrossPromoProjects(const FieldSet& f) const;
    Reply FetchCrossPromoCreatives(const FieldSet& f) const;

    const ProjectReplies* CheckProject(const FieldSet& f, Reply& reply, const char* unknownText, const char* signatureText) const;
    const ProjectReplies* Find(int id) const;

    std::vector<Entry> projects_;
    std::unordered_map<int, std::size_t> byId_;  // the first project of each id
    std::unordered_set<std::string> signatures_;
    // Creatives of ids the catalogue holds no project for: listed with no name or store page.
    std::unordered_map<int, std::vector<std::pair<std::size_t, std::string>>> orphans_;  // whole records
    Reply consent_;
};

}  // namespace backend
