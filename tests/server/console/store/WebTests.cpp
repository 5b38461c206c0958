// The console's pages, request by request: log-in and sessions, CSRF, roles, accounts kept
// apart, typed text escaped, a project made, edited, previewed, published and reverted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "server/catalogue/Folder.h"
#include "server/catalogue/Migrations.h"
#include "server/console/Secrets.h"
#include "server/console/Web.h"
#include "tests/server/catalogue/PostgresCluster.h"

namespace console {
namespace {

namespace fs = std::filesystem;
using server::Request;
using server::Response;

// A file that can't be opened reads as an empty string, not as an error.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Percent-encodes a value for a form body, so that "&", "=" and "+" inside it do not split or
// change the field: "a&b" becomes "a%26b". Going through unsigned char keeps bytes above 127 at
// two hex digits, which with the percent sign and the ending zero fill the four-byte buffer.
std::string Encode(const std::string& text) {
    std::string out;
    char buf[4];
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') out.push_back(static_cast<char>(c));
        else {
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Returns the first header with exactly this spelling, upper and lower case included, or an empty
// string if there is none.
std::string Header(const Response& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return {};
}

// A browser of one person: its cookie, and the CSRF token its last page carried.
struct Browser {
    // The address is what the server sees as the sender; the throttling test sets another one to
    // act as a different visitor.
    std::string cookie, csrf, peer = "10.0.0.7";
};

class ConsoleWeb : public ::testing::Test {
protected:
    // Builds the same base as the storage tests and adds the web layer. The pages are called
    // directly through Handle, with no network in between.
    void SetUp() override {
        if (!testpg::Unavailable().empty()) GTEST_SKIP() << testpg::Unavailable();
        db = testpg::FreshDatabase("console_web");
        ASSERT_TRUE(db);
        std::string error;
        ASSERT_TRUE(catalogue::Migrate(*db, &error)) << error;
        catalogue::ImportReport report;
        ASSERT_TRUE(catalogue::ImportFolder(*db, ZELK_CATALOG_DIR, &report, &error)) << error;
        folder = fs::temp_directory_path() / ("zelk-console-web-" + RandomToken(6));
        fs::create_directories(folder);
        store = std::make_unique<Store>(*db, folder.string());
        ASSERT_TRUE(store->Prepare(&error)) << error;
        // The console gets its time from the test's own clock, read anew at each call, so a test
        // moves time on by changing that number.
        web = std::make_unique<Web>(*store, WebOptions{false, "/marloads/ads/", [this] { return now; }});
        int64_t account = *store->AccountOf("MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61");
        int64_t other = *store->AccountOf("MWSIG-0d9e8c7b6a5f4e3d2c1b0a9f8e7d6c5b4a39");
        // Two people of one account with different roles, and one editor of another account. The
        // tests need both pairs: one to check roles, the other to check that accounts stay apart.
        ASSERT_EQ(store->AddPerson(account, "eddie", Role::Editor, "eddie's password"), "");
        ASSERT_EQ(store->AddPerson(account, "vera", Role::Viewer, "vera's password"), "");
        ASSERT_EQ(store->AddPerson(other, "olga", Role::Editor, "olga's password"), "");
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }

    // Plays the browser's part: it sends the cookie it holds, then takes over a new cookie and the
    // token from the reply, so requests of one person must go through the same Browser in order.
    Response Send(Browser& b, const std::string& method, const std::string& target, const std::string& body = {},
                  const std::string& type = "application/x-www-form-urlencoded") {
        Request r;
        r.method = method;
        // Without a "?" the position is npos, substr then takes the whole target, and the query
        // stays empty.
        size_t q = target.find('?');
        r.path = target.substr(0, q);
        if (q != std::string::npos) r.query = target.substr(q + 1);
        r.body = body;
        r.peer = b.peer;
        r.headers = {{"host", "console.test"}, {"content-type", type}};
        if (!b.cookie.empty()) r.headers.push_back({"cookie", "zelk_console=" + b.cookie});
        Response res = web->Handle(r);
        std::string set = Header(res, "Set-Cookie");
        // 13 is the length of "zelk_console=". For "zelk_console=abc; HttpOnly" the semicolon is
        // at 16, so 16 - 13 = 3 characters are kept: "abc".
        if (set.rfind("zelk_console=", 0) == 0) b.cookie = set.substr(13, set.find(';') - 13);
        // The token a page's forms carry.
        std::string mark = "name=\"csrf\" value=\"";
        // The token is 43 characters long. A reply without a form, such as a redirect, leaves the
        // earlier token in place.
        if (size_t at = res.body.find(mark); at != std::string::npos) b.csrf = res.body.substr(at + mark.size(), 43);
        return res;
    }
    Browser LogIn(const std::string& login, const std::string& password) {
        Browser b;
        Response r = Send(b, "POST", "/console/login", "login=" + Encode(login) + "&password=" + Encode(password));
        EXPECT_EQ(r.status, 303) << r.body;
        // The log-in answers with a redirect that has no form in it, so a page is fetched to pick
        // up the session's token for later posts.
        Send(b, "GET", "/console/projects");
        return b;
    }
    // The boundary is fixed, so callers have to name XyZ in the content type they send. An empty
    // file name makes the part a plain field.
    std::string Multipart(const std::vector<std::array<std::string, 3>>& parts) {  // name, file name, bytes
        std::string body;
        for (const auto& [name, file, bytes] : parts) {
            body += "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"" +
                    (file.empty() ? "" : "; filename=\"" + file + "\"") + "\r\n\r\n" + bytes + "\r\n";
        }
        return body + "--XyZ--\r\n";
    }

    // This is 15 January 2027, 08:00 UTC, the same day as the last entries in the figures test, so
    // those lie close to the console's today.
    Seconds now = 1'800'000'000;
    std::unique_ptr<catalogue::Connection> db;
    fs::path folder;
    std::unique_ptr<Store> store;
    // Declared last and therefore destroyed first, while the store it uses and the clock it reads
    // still exist.
    std::unique_ptr<Web> web;
};

TEST_F(ConsoleWeb, LogInMakesAStrictHttpOnlySessionAndWrongPasswordsAreThrottled) {
    Browser anon;
    // Without a session the answer is a redirect, not an error page.
    EXPECT_EQ(Send(anon, "GET", "/console/projects").status, 303) << "to the log-in page";
    Response page = Send(anon, "GET", "/console/login");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(Header(page, "Content-Security-Policy").find("script-src 'self'"), std::string::npos);

    Browser b;
    Response in = Send(b, "POST", "/console/login", "login=eddie&password=" + Encode("eddie's password"));
    ASSERT_EQ(in.status, 303);
    std::string cookie = Header(in, "Set-Cookie");
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
    EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain http here";
    // The next log-in replaces the browser's cookie, so the first one is kept aside to try it
    // again afterwards.
    std::string first = b.cookie;
    Send(b, "POST", "/console/login", "login=eddie&password=" + Encode("eddie's password"));
    EXPECT_NE(b.cookie, first) << "a new session at each log-in";
    // A browser that still holds the first cookie is sent back to the log-in page, which shows
    // that the second log-in ended that session on the server and did not just hand out another
    // cookie.
    Browser old{first, {}};
    EXPECT_EQ(Send(old, "GET", "/console/projects").status, 303) << "and the old one ends";

    // The clock stands still during the loop, so the five failures fall in the same second. Each
    // is answered with 401, and the sixth try is held back with 429 before its correct password
    // can count.
    Browser guesser;
    guesser.peer = "10.9.9.9";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Send(guesser, "POST", "/console/login", "login=vera&password=wrong+one+" + std::to_string(i)).status, 401);
    Response held = Send(guesser, "POST", "/console/login", "login=vera&password=" + Encode("vera's password"));
    EXPECT_EQ(held.status, 429) << "even the right password waits";
    EXPECT_NE(held.body.find("try again in 30 s"), std::string::npos);
    // One second more than the 30 announced. The right password then works at once, so the wait
    // delays the person but does not lock the account.
    now += 31;
    EXPECT_EQ(Send(guesser, "POST", "/console/login", "login=vera&password=" + Encode("vera's password")).status, 303);
}

TEST_F(ConsoleWeb, ChangesNeedTheirCsrfTokenAndARoleThatMayMakeThem) {
    Browser eddie = LogIn("eddie", "eddie's password");
    // Makes sure that a real token was found. Otherwise the refusals below could come from an
    // empty one and prove nothing.
    ASSERT_EQ(eddie.csrf.size(), 43u);
    Json before = *store->Published(1002);
    std::string form = "name=Renamed&platform=Google&promo=x";
    // The session and the role are fine and only the token is missing. The next request sends one
    // of the right length with the wrong value, so the content must be compared and not just its
    // presence.
    Response refused = Send(eddie, "POST", "/console/projects/1002/draft", form);
    EXPECT_EQ(refused.status, 403);
    EXPECT_NE(refused.body.find("CSRF token"), std::string::npos);
    EXPECT_EQ(Send(eddie, "POST", "/console/projects/1002/draft", form + "&csrf=" + std::string(43, 'A')).status, 403);
    EXPECT_FALSE(store->DraftOf(1002));

    Browser vera = LogIn("vera", "vera's password");
    // The viewer sends a valid token of their own, so the 403 can come only from the role.
    EXPECT_EQ(Send(vera, "POST", "/console/projects/1002/draft", form + "&csrf=" + vera.csrf).status, 403);
    EXPECT_EQ(Send(vera, "POST", "/console/projects/1002/publish", "csrf=" + vera.csrf).status, 403);
    // Reading is allowed to a viewer, but the page comes with its fields disabled and without a
    // button for saving.
    Response view = Send(vera, "GET", "/console/projects/1002");
    EXPECT_EQ(view.status, 200);
    EXPECT_NE(view.body.find("disabled"), std::string::npos) << "a viewer's form is read-only";
    EXPECT_EQ(view.body.find("Save draft"), std::string::npos);
    EXPECT_FALSE(store->DraftOf(1002));
    EXPECT_EQ(*store->Published(1002), before);

    // Another account's editor neither sees nor reaches these games.
    Browser olga = LogIn("olga", "olga's password");
    Response list = Send(olga, "GET", "/console/projects");
    // The editor's own game must be listed, otherwise the missing name in the next check could
    // simply mean an empty page.
    EXPECT_NE(list.body.find("Oak Tower"), std::string::npos);
    EXPECT_EQ(list.body.find("Pebble Kart"), std::string::npos);
    // The answer is 404 and not 403, so that it does not tell the other account that the project
    // exists. The post below carries a valid token and gets the same answer.
    EXPECT_EQ(Send(olga, "GET", "/console/projects/1002").status, 404);
    EXPECT_EQ(Send(olga, "GET", "/console/projects/1002/preview").status, 404);
    EXPECT_EQ(Send(olga, "POST", "/console/projects/1002/draft", form + "&csrf=" + olga.csrf).status, 404);
    EXPECT_FALSE(store->DraftOf(1002));
}

TEST_F(ConsoleWeb, AProjectIsMadeEditedPreviewedPublishedAndReverted) {
    Browser eddie = LogIn("eddie", "eddie's password");
    auto record = Json::parse(Read(std::string(ZELK_ASSETS_DIR) + "/Marlowood/Zelkora/ZelkSettings.json"));
    record["ProjectID"] = 1020;
    // The angle brackets are there on purpose: the name has to be stored as typed and escaped when
    // it is written into a page.
    record["ProjectName"] = "Zelkora <Two>";
    record["Icon"] = "icon.png";
    const std::string icon = Read(std::string(ZELK_CATALOG_DIR) + "/ads/1003/icon.png");
    // In a multipart request the token travels as a part of its own, beside the record and the
    // file that the record names.
    Response made =
        Send(eddie, "POST", "/console/projects/new",
             Multipart({{"csrf", "", eddie.csrf}, {"record", "ZelkSettings.json", record.dump()}, {"files", "icon.png", icon}}),
             "multipart/form-data; boundary=XyZ");
    ASSERT_EQ(made.status, 303) << made.body;
    EXPECT_EQ(Header(made, "Location"), "/console/projects/1020?done=created");
    Response page = Send(eddie, "GET", "/console/projects/1020");
    // Both checks are needed: the escaped form must be present, and the raw form must not appear
    // anywhere else on the page.
    EXPECT_NE(page.body.find("Zelkora &lt;Two&gt;"), std::string::npos);
    EXPECT_EQ(page.body.find("Zelkora <Two>"), std::string::npos);

    // 1001 promotes only the new game; its line has markup, shown as text.
    std::string form =
        "name=" + Encode("Zelkora Delivery") + "&platform=Google&platform=Apple&set_ShowAds=on&set_ShowCrossPromo=on" +
        "&placements=" + Encode(store->Published(1001)->at("Placements").dump()) + "&promoter=1&promote=1020&csrf=" + eddie.csrf;
    ASSERT_EQ(Send(eddie, "POST", "/console/projects/1001/draft", form).status, 303);
    // Contains the characters that matter in HTML: angle brackets, a quote and an ampersand. The
    // page has to show them as &lt;, &#39; and &amp;.
    std::string line = "<script>alert('x')</script> Ride & win";
    // A draft replaces the list of promo texts as a whole, so this one line stands in for the
    // three from the record. That is why the revert at the end brings the number back to three.
    std::string form2 = "name=" + Encode("Zelkora <Two>") + "&platform=Google&promo=" + Encode(line) + "&csrf=" + eddie.csrf;
    ASSERT_EQ(Send(eddie, "POST", "/console/projects/1020/draft", form2).status, 303);
    page = Send(eddie, "GET", "/console/projects/1020");
    EXPECT_NE(page.body.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; Ride &amp; win"), std::string::npos);
    EXPECT_EQ(page.body.find("<script>alert"), std::string::npos);

    Response preview = Send(eddie, "GET", "/console/projects/1001/preview?platform=Google");
    // Neither draft is published yet, so this reply can come only from the drafts. It is JSON
    // shown as text in a page, hence the escaped quotes, and 1020 is the one game left in the
    // list.
    EXPECT_NE(preview.body.find("{&quot;Data&quot;:[{&quot;Id&quot;:1020}]}"), std::string::npos) << preview.body;
    // The image address is the prefix from the web options followed by the creative's link, which
    // starts with the project id.
    EXPECT_NE(preview.body.find("<img src=\"/marloads/ads/1020/"), std::string::npos);

    ASSERT_EQ(Send(eddie, "POST", "/console/projects/1020/publish", "csrf=" + eddie.csrf).status, 303);
    Response publish = Send(eddie, "POST", "/console/projects/1001/publish", "csrf=" + eddie.csrf);
    ASSERT_EQ(publish.status, 303) << publish.body;
    // From here on the served replies are checked instead of the preview. The game receives the
    // text as typed, with a bare ampersand, because escaping belongs to the console's pages and
    // not to the stored text.
    AccountView served = store->View(*store->ProjectAccount(1001));
    Replies replies = BuildReplies(served, 1001, "Google");
    EXPECT_NE(replies.promoProjects.find("Ride & win"), std::string::npos);
    EXPECT_NE(replies.promoCreatives.find("\"FileLink\":\"1020/"), std::string::npos);

    Response history = Send(eddie, "GET", "/console/projects/1001/history");
    EXPECT_NE(history.body.find("Promotes: removed 1003"), std::string::npos) << history.body;
    EXPECT_NE(history.body.find("Promotes: added 1020"), std::string::npos);
    // The imported list promoted another account's game: undoing the change would bring it back.
    int64_t change = store->History(1001).front().id;
    // A revert goes through the same kind of check as an edit. The earlier list names project 1005
    // of another account, so restoring it is refused with 409 and an explanation.
    Response kept = Send(eddie, "POST", "/console/changes/" + std::to_string(change) + "/revert", "csrf=" + eddie.csrf);
    EXPECT_EQ(kept.status, 409);
    EXPECT_NE(kept.body.find("project 1005 is not one of the account&#39;s games"), std::string::npos) << kept.body;
    change = store->History(1020).front().id;
    ASSERT_EQ(Send(eddie, "POST", "/console/changes/" + std::to_string(change) + "/revert", "csrf=" + eddie.csrf).status, 303);
    EXPECT_EQ(store->Published(1020)->at("PromoTexts").size(), 3u) << "the record's own lines again";
    // The other editor's token is valid, but the change belongs to a project of another account,
    // so it is answered as if it did not exist.
    Browser olga = LogIn("olga", "olga's password");
    EXPECT_EQ(Send(olga, "POST", "/console/changes/" + std::to_string(change) + "/revert", "csrf=" + olga.csrf).status, 404);
}

TEST_F(ConsoleWeb, FiguresAreCountedOnceFromTheLogsAndShownOnlyToTheirAccount) {
    // The fixture's lines, read by the importer as the instances do: twice (a second instance,
    // or a restart) counts nothing twice, and a line added later is counted once.
    fs::path log = folder / "access.log";
    // Works on a copy, because a later step appends to the file. It lies in the test's folder and
    // is removed with it.
    fs::copy_file(ZELK_FIGURES_LOG, log);
    FiguresImporter importer(*db);
    std::string error;
    ASSERT_TRUE(importer.Prepare(&error)) << error;
    ASSERT_TRUE(importer.Import(log.string(), &error)) << error;
    ASSERT_TRUE(importer.Import(log.string(), &error)) << error;
    // One complete line and the beginning of another without its line end, as when the log is read
    // while it is being written. The import has to succeed, count the first and leave the second
    // out.
    std::ofstream(log, std::ios::app) << "127.0.0.1 - - [15/Jan/2027:03:00:00 +0000] \"GET /marloads/ads/1001/aa.png HTTP/1.1\" "
                                         "200 5120 \"-\" \"-\"\n{\"time\":1799975000,\"path\":\"/zelk/fetchpro";  // half a line
    ASSERT_TRUE(importer.Import(log.string(), &error)) << error;
    auto rows = store->Figures(1001, "2027-01-01");
    std::map<std::string, int64_t> got;
    // The key joins kind, platform and day. Downloads have no platform, which is why their
    // expected keys have two spaces in a row.
    for (const auto& r : rows) got[r.kind + " " + r.platform + " " + r.day] = r.count;
    // Comparing the whole map also catches rows that should not be there, such as lines counted
    // twice by the repeated import.
    EXPECT_EQ(got, (std::map<std::string, int64_t>{{"start Google 2027-01-14", 2},
                                                   {"start Apple 2027-01-14", 1},
                                                   {"start Google 2027-01-15", 1},
                                                   {"download  2027-01-14", 1},
                                                   {"download  2027-01-15", 2}}));
    EXPECT_EQ(db->Run("SELECT count(*) FROM daily_figures WHERE project_id = 4242").Int(0, 0), 0) << "no such project";

    Browser eddie = LogIn("eddie", "eddie's password");
    Response page = Send(eddie, "GET", "/console/projects/1001/figures");
    ASSERT_EQ(page.status, 200);
    // The page adds the days up: 2 + 1 starts on the first platform, and 1 + 2 downloads. The last
    // entry is the label of a single day in the plot.
    for (const char* shown :
         {"Starts on Google: 3", "Starts on Apple: 1", "Downloads: 3", "<svg class=\"plot\"", "<title>2027-01-15: 2</title>"})
        EXPECT_NE(page.body.find(shown), std::string::npos) << shown;
    // A start without a known platform is still counted and appears under "other".
    EXPECT_NE(Send(eddie, "GET", "/console/projects/1002/figures").body.find("Starts on other: 1"), std::string::npos);
    EXPECT_EQ(Send(eddie, "GET", "/console/projects/1005/figures").status, 404) << "another account's project";
    // The same split is tested from the other side: 1001 is hidden from this editor, while the
    // figures of her own project 1005 are shown.
    Browser olga = LogIn("olga", "olga's password");
    EXPECT_EQ(Send(olga, "GET", "/console/projects/1001/figures").status, 404);
    Response hers = Send(olga, "GET", "/console/projects/1005/figures");
    EXPECT_NE(hers.body.find("Starts on Google: 1"), std::string::npos);
    // Checks for leaks in a page she may see: no platform that occurs only in the other account's
    // figures, and no visitor's address from the log.
    EXPECT_EQ(hers.body.find("Apple"), std::string::npos) << "nothing of eddie's projects";
    EXPECT_EQ(hers.body.find("10.1.2.3"), std::string::npos) << "no address is kept";
}

}  // namespace
}  // namespace console
