/*
 * Makes sessions and judges them, reads and writes their cookie, and slows down repeated failed
 * log-ins. The session functions hold nothing themselves: the caller passes in the moment and
 * keeps the Session. LoginThrottle does hold state, one table by login and one by address; WaitFor
 * only reads them, while Failed adds to both.
 */
#include "server/console/Sessions.h"

#include <algorithm>

#include "platform/storage/Sha256.h"
#include "server/console/Secrets.h"

namespace console {

Session NewSession(int64_t personId, Seconds now) {
    Session s;
    s.id = RandomToken();
    s.csrf = RandomToken();
    s.personId = personId;
    s.created = now;
    s.lastSeen = now;
    return s;
}

bool Alive(const Session& session, Seconds now) {
    // Both limits are inclusive: last seen at 1000, a session is still valid at 1000 + 28800 =
    // 29800 and ended at 29801. A clock that reads earlier than the creation time also ends it.
    return session.personId > 0 && now >= session.created && now - session.lastSeen <= kSessionIdle &&
           now - session.created <= kSessionLongest;
}

std::string SessionKey(std::string_view id) { return storage::Sha256Hex(id); }

std::string SessionCookie(std::string_view id, bool https) {
    return std::string(kSessionCookie) + "=" + std::string(id) + "; Path=/console; HttpOnly; SameSite=Strict" +
           (https ? "; Secure" : "");
}

std::string EndedSessionCookie(bool https) {
    // A browser replaces a cookie only when name and path match, so the path here must stay the
    // one SessionCookie sets.
    return std::string(kSessionCookie) + "=; Path=/console; Max-Age=0; HttpOnly; SameSite=Strict" + (https ? "; Secure" : "");
}

std::optional<std::string> CookieValue(std::string_view header, std::string_view name) {
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string_view::npos) end = header.size();
        std::string_view pair = header.substr(at, end - at);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        size_t eq = pair.find('=');
        // Only the first "=" splits the pair, so a value may hold more of them. When a name occurs
        // twice, the first one counts.
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
        at = end + 1;
    }
    return std::nullopt;
}

bool CsrfMatches(const Session& session, std::string_view sent) {
    // SameSecret calls two empty texts equal, so both sides must be checked for being empty first.
    return !session.csrf.empty() && !sent.empty() && SameSecret(session.csrf, sent);
}

Seconds LoginThrottle::WaitOf(std::map<std::string, Tally>& table, const std::string& key, Seconds now) {
    auto it = table.find(key);
    if (it == table.end()) return 0;
    return std::max<Seconds>(0, it->second.until - now);
}

void LoginThrottle::Count(std::map<std::string, Tally>& table, const std::string& key, int allowed, Seconds now) {
    if (table.size() >= limits_.keys && !table.count(key)) {
        // Forget the key whose last failure is oldest.
        auto oldest = std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
            // Taking back() needs a failure in every tally. That holds because a tally is created
            // only below, where a failure is added at once.
            return a.second.failures.back() < b.second.failures.back();
        });
        table.erase(oldest);
    }
    Tally& t = table[key];
    while (!t.failures.empty() && now - t.failures.front() > limits_.window) t.failures.pop_front();
    t.failures.push_back(now);
    int over = static_cast<int>(t.failures.size()) - allowed;
    if (over < 0) return;
    Seconds wait = limits_.firstWait;
    // With the default limits the 5th failure waits 30 seconds, the 6th 60, the 9th 480, and the
    // 10th would wait 960 but is cut to 900. Stopping at the longest wait also keeps the doubling
    // from overflowing.
    for (int i = 0; i < over && wait < limits_.longestWait; ++i) wait *= 2;
    t.until = now + std::min(wait, limits_.longestWait);
}

Seconds LoginThrottle::WaitFor(const std::string& login, const std::string& address, Seconds now) {
    return std::max(WaitOf(accounts_, login, now), WaitOf(addresses_, address, now));
}

void LoginThrottle::Failed(const std::string& login, const std::string& address, Seconds now) {
    Count(accounts_, login, limits_.accountFailures, now);
    Count(addresses_, address, limits_.addressFailures, now);
}

void LoginThrottle::Succeeded(const std::string& login) { accounts_.erase(login); }

}  // namespace console
