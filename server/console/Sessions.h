#pragma once
// Log-in sessions: a random id in a cookie the page's scripts cannot read, a CSRF token that
// every change sends back, and the throttle that slows down password guessing.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace console {

using Seconds = int64_t;  // a moment, in seconds since 1970 (tests pass their own)

constexpr const char* kSessionCookie = "zelk_console";
constexpr Seconds kSessionIdle = 8 * 3600;      // ends after this long unused
constexpr Seconds kSessionLongest = 7 * 86400;  // and this long after log-in in any case

struct Session {
    std::string id;    // the cookie's value; stored only as its digest
    std::string csrf;  // sent back with every change
    int64_t personId = 0;
    Seconds created = 0;
    Seconds lastSeen = 0;
};

// A fresh session for a person who just logged in: new id and new CSRF token, so nothing a
// visitor held before the log-in carries over.
Session NewSession(int64_t personId, Seconds now);
// Whether it is still valid at `now`.
bool Alive(const Session& session, Seconds now);
// The digest a session id is stored and looked up by (a copy of the table gives no session).
std::string SessionKey(std::string_view id);

// The Set-Cookie value that holds the session: HttpOnly, SameSite=Strict, below /console,
// Secure when the page came over https.
std::string SessionCookie(std::string_view id, bool https);
// The Set-Cookie value that ends it.
std::string EndedSessionCookie(bool https);
// The value of cookie `name` in a Cookie header, or nullopt.
std::optional<std::string> CookieValue(std::string_view header, std::string_view name);

// Whether a change request carries its session's CSRF token.
bool CsrfMatches(const Session& session, std::string_view sent);

// Failed log-ins counted per account login and per client address; past a few, further tries
// wait, longer each time. Memory is bounded: the oldest keys go first.
class LoginThrottle {
public:
    struct Limits {
        int accountFailures = 5;   // before the account's log-in waits
        int addressFailures = 20;  // before the address's log-ins wait
        Seconds window = 900;      // failures older than this are forgotten
        Seconds firstWait = 30;    // doubled for each further failure
        Seconds longestWait = 900;
        size_t keys = 100000;
    };
    LoginThrottle() = default;
    explicit LoginThrottle(Limits limits) : limits_(limits) {}

    // Seconds to wait before `login` may be tried from `address` (0: try now).
    Seconds WaitFor(const std::string& login, const std::string& address, Seconds now);
    void Failed(const std::string& login, const std::string& address, Seconds now);
    // A right password clears the account's count (the address keeps its own).
    void Succeeded(const std::string& login);

private:
    struct Tally {
        std::deque<Seconds> failures;
        Seconds until = 0;
    };
    Seconds WaitOf(std::map<std::string, Tally>& table, const std::string& key, Seconds now);
    void Count(std::map<std::string, Tally>& table, const std::string& key, int allowed, Seconds now);

    Limits limits_;
    std::map<std::string, Tally> accounts_;
    std::map<std::string, Tally> addresses_;
};

}  // namespace console
