#pragma once
// Who may do what in the console: a person belongs to one maker's account with one role.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

enum class Role { Viewer, Editor, Owner };

enum class Action {
    View,           // projects, drafts, previews, history, figures
    EditDraft,      // overrides, placements, mediation ids, cross-promotion, promo texts
    Upload,         // creatives and a project's settings record
    CreateProject,  // from a settings record
    Publish,        // a draft, or the inverse of a published change
    ManagePeople,   // add, remove, change the role of the account's people
};

struct Person {
    int64_t id = 0;
    int64_t accountId = 0;
    std::string login;
    Role role = Role::Viewer;
};

// The name a role is stored and shown by ("owner", "editor", "viewer").
std::string_view RoleName(Role role);
std::optional<Role> ParseRole(std::string_view name);

// Whether the role allows the action at all.
bool Allows(Role role, Action action);
// Whether `person` may do `action` to what belongs to `accountId`: only inside their own account.
bool May(const Person& person, Action action, int64_t accountId);

}  // namespace console
