// Roles, passwords, sessions and the log-in throttle.
#include <gtest/gtest.h>

#include <set>

#include "server/console/Access.h"
#include "server/console/Secrets.h"
#include "server/console/Sessions.h"

namespace console {
namespace {

TEST(ConsoleAccess, EachRoleMayDoItsOwnActionsInItsOwnAccountOnly) {
    struct Case {
        Role role;
        Action action;
        bool allowed;
    };
    // The roles build on each other: a viewer only looks, an editor also changes and publishes,
    // and managing people is left to the owner.
    const Case cases[] = {
        {Role::Viewer, Action::View, true},        {Role::Viewer, Action::EditDraft, false},
        {Role::Viewer, Action::Upload, false},     {Role::Viewer, Action::CreateProject, false},
        {Role::Viewer, Action::Publish, false},    {Role::Viewer, Action::ManagePeople, false},
        {Role::Editor, Action::View, true},        {Role::Editor, Action::EditDraft, true},
        {Role::Editor, Action::Upload, true},      {Role::Editor, Action::CreateProject, true},
        {Role::Editor, Action::Publish, true},     {Role::Editor, Action::ManagePeople, false},
        {Role::Owner, Action::ManagePeople, true}, {Role::Owner, Action::Publish, true},
    };
    for (const auto& c : cases) {
        // The person belongs to account 3. Each case is tried there and then against account 4,
        // where even an action the role allows must be refused.
        Person p{7, 3, "someone", c.role};
        EXPECT_EQ(May(p, c.action, 3), c.allowed) << RoleName(c.role) << " action " << static_cast<int>(c.action);
        EXPECT_FALSE(May(p, c.action, 4)) << "another account's, as " << RoleName(c.role);
    }
    // An id of 0 means no person, and then even the owner role in the matching account gives no
    // rights.
    EXPECT_FALSE(May(Person{0, 3, "", Role::Owner}, Action::View, 3)) << "nobody logged in";
    // Each role's name must parse back to the same role. Parsing is exact, so "Owner" with a
    // capital is refused below.
    for (Role r : {Role::Viewer, Role::Editor, Role::Owner}) EXPECT_EQ(ParseRole(RoleName(r)), r);
    EXPECT_FALSE(ParseRole("admin"));
    EXPECT_FALSE(ParseRole("Owner"));
}

TEST(ConsoleSecrets, PasswordsAreStoredAsArgon2idAndOnlyTheRightOneMatches) {
    // Low cost settings keep the test quick. VerifyPassword is not told the cost, so it has to
    // read it from the stored string.
    HashCost cheap{1, 1024, 1};
    std::string hash = HashPassword("correct horse battery", cheap);
    ASSERT_EQ(hash.rfind("$argon2id$v=19$m=1024,t=1,p=1$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("correct"), std::string::npos);
    EXPECT_TRUE(VerifyPassword("correct horse battery", hash));
    EXPECT_FALSE(VerifyPassword("correct horse batterz", hash));
    EXPECT_FALSE(VerifyPassword("", hash));
    EXPECT_NE(HashPassword("correct horse battery", cheap), hash) << "each hash has its own salt";
    // Stored values that are not proper argon2id hashes never match. The second is the password
    // itself in plain text, which a simple comparison would accept.
    for (std::string stored :
         {"", "correct horse battery", "$argon2i$v=19$m=1024,t=1,p=1$c2FsdHNhbHQ$aGFzaA", "$argon2id$garbage"})
        EXPECT_FALSE(VerifyPassword("correct horse battery", stored)) << stored;
    // The default cost is what the server stores.
    EXPECT_NE(HashPassword("another long one").find("m=19456,t=2,p=1"), std::string::npos);

    // PasswordProblem returns something only when a password is unacceptable: here too short, too
    // long, or containing a line break.
    EXPECT_TRUE(PasswordProblem("short"));
    EXPECT_TRUE(PasswordProblem(std::string(300, 'a')));
    EXPECT_TRUE(PasswordProblem("long enough\nbut broken"));
    EXPECT_FALSE(PasswordProblem("long enough password"));
}

TEST(ConsoleSecrets, TokensAndOneTimePasswordsAreFreshEveryTime) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string token = RandomToken(), password = OneTimePassword();
        // 43 is the length that 32 bytes take in base64url without padding: 256 bits at 6 per
        // character, rounded up.
        EXPECT_EQ(token.size(), 43u);
        EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
        EXPECT_EQ(password.size(), 20u);
        // Generated passwords have to pass the same rules as those people choose.
        EXPECT_FALSE(PasswordProblem(password));
        // Tokens and passwords share one set, so all 100 values must differ from one another.
        EXPECT_TRUE(seen.insert(token).second);
        EXPECT_TRUE(seen.insert(password).second);
    }
    EXPECT_TRUE(SameSecret("abc", "abc"));
    EXPECT_FALSE(SameSecret("abc", "abd"));
    // A secret that merely begins with the other one is no match; the lengths count as well.
    EXPECT_FALSE(SameSecret("abc", "abcd"));
    EXPECT_FALSE(SameSecret("", "a"));
}

TEST(ConsoleSessions, CookiesAreHttpOnlyStrictAndSecureOverHttps) {
    Session s = NewSession(5, 1000);
    std::string plain = SessionCookie(s.id, false), secure = SessionCookie(s.id, true);
    EXPECT_EQ(plain, std::string("zelk_console=") + s.id + "; Path=/console; HttpOnly; SameSite=Strict");
    EXPECT_EQ(secure, plain + "; Secure");
    EXPECT_NE(EndedSessionCookie(true).find("Max-Age=0"), std::string::npos);
    EXPECT_NE(EndedSessionCookie(true).find("Secure"), std::string::npos);

    EXPECT_EQ(CookieValue("a=1; zelk_console=xyz; b=2", kSessionCookie), "xyz");
    EXPECT_EQ(CookieValue("zelk_console=xyz", kSessionCookie), "xyz");
    // The cookie's name has to match as a whole: neither a longer name ending in it nor one
    // beginning with it will do.
    EXPECT_FALSE(CookieValue("xzelk_console=xyz; zelk_consolex=1", kSessionCookie));
    EXPECT_FALSE(CookieValue("", kSessionCookie));

    // A log-in makes new ids: what a visitor held before does not carry over.
    Session again = NewSession(5, 1000);
    EXPECT_NE(again.id, s.id);
    EXPECT_NE(again.csrf, s.csrf);
    EXPECT_NE(s.id, s.csrf);
    EXPECT_EQ(SessionKey(s.id).size(), 64u);
    EXPECT_NE(SessionKey(s.id), s.id);

    EXPECT_TRUE(CsrfMatches(s, s.csrf));
    EXPECT_FALSE(CsrfMatches(s, ""));
    EXPECT_FALSE(CsrfMatches(s, again.csrf));
    // An empty session holds an empty token, so comparing for equality alone would let an empty
    // submission through.
    EXPECT_FALSE(CsrfMatches(Session{}, ""));

    // The idle limit is inclusive: exactly kSessionIdle seconds after the last use the session
    // still lives, and one second later it does not.
    EXPECT_TRUE(Alive(s, 1000 + kSessionIdle));
    EXPECT_FALSE(Alive(s, 1000 + kSessionIdle + 1));
    // At the moment checked next, the last use is only 11 seconds back, so it is the total age
    // since 1000 that ends the session.
    s.lastSeen = 1000 + kSessionLongest - 10;
    EXPECT_FALSE(Alive(s, 1000 + kSessionLongest + 1)) << "used all along, it still ends";
    // A time before the session began counts as not alive, rather than as a negative age that
    // passes the limits.
    EXPECT_FALSE(Alive(s, 999));
}

TEST(ConsoleSessions, LogInsAreThrottledPerAccountAndPerAddress) {
    LoginThrottle throttle({/*accountFailures*/ 3, /*addressFailures*/ 5, /*window*/ 600, /*firstWait*/ 30,
                            /*longestWait*/ 200, /*keys*/ 1000});
    // The clock is passed in as a number, so waits of minutes are tested without sleeping.
    Seconds now = 10000;
    for (int i = 0; i < 2; ++i) throttle.Failed("ann", "10.0.0.1", now);
    EXPECT_EQ(throttle.WaitFor("ann", "10.0.0.1", now), 0);
    throttle.Failed("ann", "10.0.0.1", now);
    EXPECT_EQ(throttle.WaitFor("ann", "10.0.0.1", now), 30) << "the third failure makes the account wait";
    EXPECT_EQ(throttle.WaitFor("ann", "10.0.0.9", now), 30) << "from any address";
    // The address has three failures by now, below its own limit of five, so only the account is
    // held back.
    EXPECT_EQ(throttle.WaitFor("bob", "10.0.0.1", now), 0) << "others from that address still try";
    throttle.Failed("ann", "10.0.0.1", now + 30);
    EXPECT_EQ(throttle.WaitFor("ann", "10.0.0.1", now + 30), 60) << "each further failure doubles the wait";
    // This brings the account from four failures to eight. Doubling from 30 gives 60, 120 and 240,
    // and the last is cut to the limit of 200.
    for (int i = 0; i < 4; ++i) throttle.Failed("ann", "10.0.0.1", now + 100);
    EXPECT_EQ(throttle.WaitFor("ann", "10.0.0.1", now + 100), 200) << "up to the longest wait";

    // One address guessing many accounts waits too.
    for (int i = 0; i < 5; ++i) throttle.Failed("user" + std::to_string(i), "10.0.0.2", now);
    // Five accounts with one failure each stay below the account limit, but together they reach
    // the address limit. The name asked about has never failed itself.
    EXPECT_EQ(throttle.WaitFor("carol", "10.0.0.2", now), 30);
    EXPECT_EQ(throttle.WaitFor("carol", "10.0.0.3", now), 0);

    // A right password clears the account's count; failures age out of the window.
    throttle.Succeeded("ann");
    // Asked from an address without failures, because Succeeded is given only the account and the
    // address that failed keeps its own count.
    EXPECT_EQ(throttle.WaitFor("ann", "10.0.0.9", now + 100), 0);
    throttle.Failed("dan", "10.0.0.4", now);
    throttle.Failed("dan", "10.0.0.4", now);
    // 801 seconds after the first two failures they lie outside the 600 second window. This one
    // counts as the first again, not as the third that would start a wait.
    throttle.Failed("dan", "10.0.0.4", now + 601 + 200);
    EXPECT_EQ(throttle.WaitFor("dan", "10.0.0.4", now + 801), 0);
}

}  // namespace
}  // namespace console
