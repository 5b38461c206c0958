/*
 * Converts roles to and from their stored names and decides what a person may do. May adds the
 * account check to Allows, so a role counts only within the person's own account.
 */
#include "server/console/Access.h"

namespace console {

std::string_view RoleName(Role role) {
    switch (role) {
        case Role::Owner:
            return "owner";
        case Role::Editor:
            return "editor";
        case Role::Viewer:
            return "viewer";
    }
    return "viewer";
}

std::optional<Role> ParseRole(std::string_view name) {
    if (name == "owner") return Role::Owner;
    if (name == "editor") return Role::Editor;
    if (name == "viewer") return Role::Viewer;
    return std::nullopt;
}

bool Allows(Role role, Action action) {
    switch (action) {
        case Action::View:
            return true;
        case Action::EditDraft:
        case Action::Upload:
        case Action::CreateProject:
        case Action::Publish:
            return role == Role::Editor || role == Role::Owner;
        case Action::ManagePeople:
            return role == Role::Owner;
    }
    // Reached only by a value outside the enum, which is refused.
    return false;
}

bool May(const Person& person, Action action, int64_t accountId) {
    // A default Person has id 0 and is refused, even for account 0.
    return person.id > 0 && person.accountId == accountId && Allows(person.role, action);
}

}  // namespace console
