#pragma once
// The console's storage in the catalogue's database: people, sessions, drafts, publishing in
// one transaction, the history of published changes and their inverses, the creative files.
// Every statement is prepared and takes what a person typed as parameters only. One
// connection, used by one call at a time.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/catalogue/Database.h"
#include "server/console/Access.h"
#include "server/console/Figures.h"
#include "server/console/Project.h"
#include "server/console/Sessions.h"
#include "server/console/SettingsRecord.h"
#include "server/console/Uploads.h"

namespace console {

struct ProjectSummary {
    int32_t id = 0;
    std::string name;
    bool hasDraft = false;
};

struct Change {
    int64_t id = 0;
    int32_t projectId = 0;
    std::string who;
    std::string when;  // "YYYY-MM-DD HH:MM:SS UTC"
    Json before, after;
    std::optional<int64_t> reverts;
};

struct Draft {
    Json state;
    std::optional<int64_t> base;  // the published change it was started from
};

// What an operation refused, for the person to read; empty when it went through.
using Refusal = std::string;

class Store {
public:
    // `creativeFolder` is where the creative files lie (what "/marloads/ads/" serves).
    Store(catalogue::Connection& db, std::string creativeFolder);
    bool Prepare(std::string* error);

    // --- accounts and people
    std::optional<int64_t> AccountOf(const std::string& signature);
    int64_t EnsureAccount(const std::string& signature, const std::string& name);
    std::optional<std::string> AccountSignature(int64_t accountId);
    // Adds a person with a password of their own; the refusal says why not.
    Refusal AddPerson(int64_t accountId, const std::string& login, Role role, const std::string& password, int64_t* id = nullptr);
    // The first owner of an account that has nobody yet, with a one-time password to print;
    // nullopt when the account already has people.
    std::optional<std::string> FirstOwner(int64_t accountId, const std::string& login);
    std::optional<Person> PersonById(int64_t id);
    // The person whose login and password these are (a throttle stands in front of this).
    std::optional<Person> CheckPassword(const std::string& login, const std::string& password);
    std::vector<Person> People(int64_t accountId);

    // --- sessions (stored by the digest of their id)
    bool SaveSession(const Session& session);
    std::optional<Session> FindSession(const std::string& id, Seconds now);  // also marks it seen
    void EndSession(const std::string& id);

    // --- projects, drafts and publishing
    std::vector<ProjectSummary> Projects(int64_t accountId);
    std::optional<int64_t> ProjectAccount(int32_t projectId);
    std::optional<Json> Published(int32_t projectId);
    std::optional<Draft> DraftOf(int32_t projectId);
    // The account as the games see it; given a project of it, with every draft of the account
    // in place (as the games will see it once they are published).
    AccountView View(int64_t accountId, std::optional<int32_t> withDraftOf = std::nullopt);
    Refusal SaveDraft(const Person& by, int32_t projectId, const Json& state);
    void DiscardDraft(int32_t projectId);
    // Applies the draft in one transaction: refused with every reason when it breaks a rule,
    // or when someone published since the draft was started.
    Refusal Publish(const Person& by, int32_t projectId, int64_t* changeId = nullptr);
    std::vector<Change> History(int32_t projectId);
    std::optional<int32_t> ChangeProject(int64_t changeId);
    // Publishes the inverse of a change.
    Refusal Revert(const Person& by, int64_t changeId, int64_t* newChange = nullptr);

    // A project made from a game's settings record and the files it names (name -> bytes);
    // refused with every reason, nothing stored, when any of it fails its checks.
    Refusal CreateProject(const Person& by, const std::string& record,
                          const std::vector<std::pair<std::string, std::string>>& files, int32_t* projectId = nullptr);
    // Stores a checked creative's bytes under its content address ("<project>/<sha256>.<ext>")
    // and records the file; a creative of a draft may then name it.
    Refusal StoreCreative(int32_t projectId, const CheckedFile& file, const std::string& bytes);

    // A project's counted starts and downloads from `fromDay` ("YYYY-MM-DD") on.
    std::vector<FigureRow> Figures(int32_t projectId, const std::string& fromDay);

    void Note(int64_t accountId, int64_t personId, const std::string& action, const std::string& detail);

private:
    catalogue::Result Exec(const std::string& name, const std::vector<catalogue::Param>& params);
    bool WriteProject(int32_t projectId, const Json& state, std::string* error);
    Refusal PublishState(const Person& by, int32_t projectId, const Json& state, std::optional<int64_t> base,
                         std::optional<int64_t> reverts, int64_t* changeId);

    catalogue::Connection& db_;
    std::string creativeFolder_;
    std::recursive_mutex mutex_;
};

}  // namespace console
