/*
 * Serves the console's pages: log-in, projects with their drafts and creatives, previews, figures,
 * change history and people. Web::Register sends GET and POST under /console to Impl::Handle,
 * which finds the session, then tests origin, size, log-in and CSRF token before it looks at the
 * path, and role and account before a change runs. Changes go to the Store; a refusal shows the
 * page again with a notice, and success mostly redirects. Pages are joined from strings, so text
 * from people or from stored state is put through Escape. The log-in throttle is shared between
 * requests and kept under a mutex.
 */
#include "server/console/Web.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

#include "server/console/Secrets.h"
#include "tools/backend/BackendServer.h"

namespace console {
namespace {

using server::Request;
using server::Response;

// Bounds the plain forms only; multipart requests, which carry files, meet just the larger limit
// below.
constexpr size_t kFormLimit = 64 * 1024;
// Holds for the whole request, so the record and the files of a new project share it: two videos
// at the 20 MiB cap leave 8 MiB for the rest.
constexpr size_t kUploadLimit = 48 * 1024 * 1024;

// Only the console's own files; nothing inline, nothing of another site.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; media-src 'self'; form-action 'self'; "
    "base-uri 'none'; frame-ancestors 'none'";

// Served as a file of its own because the policy above allows no inline style; a style attribute
// written into a page would be ignored by the browser.
constexpr const char* kStyle = R"(*{box-sizing:border-box}
body{font:16px/1.45 system-ui,sans-serif;margin:0;color:#1d2430;background:#f4f5f8}
header{background:#1e2430;color:#fff;padding:.6em 1em;display:flex;flex-wrap:wrap;gap:.8em;align-items:center}
header a,header button{color:#fff}header .who{margin-left:auto;font-size:.9em;opacity:.85}
main{max-width:60em;margin:0 auto;padding:1em}
section{background:#fff;border-radius:8px;padding:1em;margin:0 0 1em;box-shadow:0 1px 2px #0002}
h1{font-size:1.4em;margin:.2em 0 .6em}h2{font-size:1.1em;margin:0 0 .6em}
label{display:block;margin:.4em 0 .2em;font-weight:600}
input[type=text],input[type=password],input[type=url],textarea,select{width:100%;padding:.5em;font:inherit;border:1px solid #b9bfca;border-radius:6px}
textarea{min-height:6em;font-family:ui-monospace,monospace;font-size:.9em}
.row{display:flex;flex-wrap:wrap;gap:.5em 1.2em}.row label{font-weight:400;display:flex;gap:.35em;align-items:center}
button{font:inherit;padding:.55em 1.1em;border:0;border-radius:6px;background:#2ead4b;color:#fff;cursor:pointer}
button.quiet{background:#5b6475}button.danger{background:#c0392b}
.notice{padding:.7em 1em;border-radius:6px;background:#e7f6ea;margin-bottom:1em;white-space:pre-wrap}
.refused{background:#fdecea;color:#8a1f11}
pre{white-space:pre-wrap;word-break:break-all;background:#f0f2f5;padding:.6em;border-radius:6px;font-size:.85em}
table{border-collapse:collapse;width:100%}td,th{text-align:left;padding:.35em;border-bottom:1px solid #e3e6ea;vertical-align:top;overflow-wrap:break-word}
td.link{word-break:break-all}td img{max-width:4em}button{white-space:nowrap}
.tiles{display:flex;flex-wrap:wrap;gap:1em}.tile{width:11em;background:#fff;border:1px solid #dde1e6;border-radius:8px;padding:.6em;text-align:center}
.tile img{width:100%;border-radius:6px}.promo{font-style:italic}
.plot{display:block;width:100%;max-width:40em;height:auto;background:#fbfbfd}h3{font-size:1em;margin:1em 0 .3em}
form.inline{display:inline}
@media (max-width:40em){main{padding:.5em}section{padding:.7em}header{font-size:.95em}}
)";

// One listener on the document covers each form with a data-confirm attribute, such as Publish and
// Revert. Without scripts these forms are sent without the question.
constexpr const char* kScript = R"(// Asks before what cannot be taken back in a click.
document.addEventListener('submit', (event) => {
  const ask = event.target.getAttribute('data-confirm');
  if (ask && !window.confirm(ask)) event.preventDefault();
});
)";

// Seconds since the Unix epoch; used when the options bring no clock.
Seconds WallClock() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<std::pair<std::string, std::string>> QueryOf(const Request& r) { return backend::ParseForm(r.query); }

// Gives the first value of that name. A missing field and an empty one both come back as an empty
// string, which is why an unticked checkbox reads as empty.
std::string Field(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& name) {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return {};
}

// Browsers send one pair for each ticked checkbox of a shared name and nothing for the others, so
// the result is the list of ticked values, in the order sent.
std::vector<std::string> Fields(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& [n, v] : fields)
        if (n == name) out.push_back(v);
    return out;
}

// Puts the same headers on normal and refused pages. They are not to be cached because they hold
// the account's data and the session's CSRF token.
Response Html(int status, std::string body) {
    Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = std::move(body);
    r.headers = {{"Content-Security-Policy", kPolicy},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Cache-Control", "no-store"},
                 {"Referrer-Policy", "same-origin"}};
    return r;
}

// 303 makes the browser fetch the target with GET after a POST, so reloading the page that follows
// does not repeat the change. The target goes into the header as it is; callers build it from
// fixed text and numbers.
Response Redirect(const std::string& to) {
    Response r;
    r.status = 303;
    r.headers = {{"Location", to}, {"Cache-Control", "no-store"}};
    return r;
}

Response PlainRefusal(int status, const std::string& why) {
    Response r;
    r.status = status;
    r.body = why + "\n";
    r.headers = {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}};
    return r;
}

// Empty segments vanish, so "/console//projects/" and "/console/projects" both give two segments.
// Nothing is percent-decoded here.
std::vector<std::string> Segments(std::string_view path) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (end > at) out.emplace_back(path.substr(at, end - at));
        // Steps over the slash; after the last segment this lies one past the end, which stops the
        // loop.
        at = end + 1;
    }
    return out;
}

std::optional<int32_t> IdOf(const std::string& text) {
    int32_t id = 0;
    // The text of the problem is dropped, as callers only need to know that there is no id: in a
    // path that leads to the 404 page, in a list of promoted games the entry is skipped.
    if (ProjectIdProblem(text, &id)) return std::nullopt;
    return id;
}

// Escapes line by line and adds the div tags afterwards, so the tags work as markup while the text
// cannot.
std::string Lines(const std::string& text) {
    std::string out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) out += "<div>" + Escape(line) + "</div>";
    return out;
}

// Each string is at once the value stored in the state, part of a form field's name (link_Google)
// and the label shown, so ProjectPage and SaveDraft agree only as long as both loop over this
// list.
const char* const kPlatforms[] = {"Google", "Apple", "Amazon", "UDP"};
const char* const kFlags[] = {"TestAds", "ShowAds", "ShowCrossPromo", "EnableLog"};
const char* const kCampaigns[] = {"CampaignType", "CampaignOverride"};
// The position is the number that is stored: BrandCampaign is saved as 1. Reordering would change
// what existing records mean, and a fifth name would need the bounds in ProjectPage and SaveDraft
// to grow with it.
const char* const kCampaignNames[] = {"LocalCampaign", "BrandCampaign", "CategoryCampaign", "UniversalCampaign"};

}  // namespace

// Covers both kinds of quotes, so the result fits element text as well as quoted attributes. Text
// must pass through it once only: a second pass would escape the ampersands of the first and show
// the entities to the reader.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Returns true only when the closing delimiter was reached. On false, parts may already hold the
// parts read so far, so a caller must not use them.
bool ParseMultipart(std::string_view contentType, std::string_view body, std::vector<FormPart>& parts) {
    size_t b = contentType.find("boundary=");
    if (contentType.rfind("multipart/form-data", 0) != 0 || b == std::string_view::npos) return false;
    std::string boundary(contentType.substr(b + 9));
    // Cuts off parameters that follow the boundary before the quotes are removed, since otherwise
    // the closing quote would not be the last character.
    if (size_t semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    // 70 characters is the longest boundary the MIME standard allows. An empty one would make
    // every "--" in a file look like a delimiter.
    if (boundary.empty() || boundary.size() > 70) return false;
    const std::string delimiter = "--" + boundary;
    size_t at = body.find(delimiter);
    if (at == std::string_view::npos) return false;
    while (true) {
        // At the top of each pass at stands on the dashes of a delimiter that was found, so after
        // this step it is at most body.size() and substr cannot throw. What follows is "--" at the
        // end of the form, or a line break before the next part.
        at += delimiter.size();
        if (body.substr(at, 2) == "--") return true;
        if (body.substr(at, 2) != "\r\n") return false;
        at += 2;
        size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos) return false;
        std::string_view headers = body.substr(at, headersEnd - at);
        // The line break in front of a delimiter belongs to the delimiter and not to the content,
        // so a file's bytes come out unchanged. The search starts right after the headers, where
        // an empty part has its delimiter at once and yields no bytes.
        size_t next = body.find("\r\n" + delimiter, headersEnd + 4);
        if (next == std::string_view::npos) return false;
        FormPart part;
        part.bytes = std::string(body.substr(headersEnd + 4, next - headersEnd - 4));
        // Content-Disposition: form-data; name="x"; filename="y"
        auto quoted = [&](std::string_view key) -> std::optional<std::string> {
            std::string k = std::string(key) + "=\"";
            size_t p = headers.find(k);
            if (p == std::string_view::npos) return std::nullopt;
            size_t e = headers.find('"', p + k.size());
            if (e == std::string_view::npos) return std::nullopt;
            return std::string(headers.substr(p + k.size(), e - p - k.size()));
        };
        // The semicolon and space keep the search from matching the end of filename=", which would
        // give the file's name for the field's. The second try accepts other spacing before the
        // word.
        auto name = quoted("; name");
        if (!name) name = quoted(" name");
        if (!name) return false;
        part.name = *name;
        // A part without a file name and one with an empty name look the same afterwards.
        part.fileName = quoted("filename").value_or("");
        parts.push_back(std::move(part));
        // Tested after adding, so 50 parts pass and the 51st fails the whole form.
        if (parts.size() > 50) return false;
        // Skips the line break, so that at stands on the delimiter's dashes again.
        at = next + 2;
    }
}

// One instance serves all requests. Per-request state lives in Context and is passed along, so a
// handler must not keep anything about a person in a member.
struct Web::Impl {
    // Held by reference and not owned: the Store must outlive Web and the handlers it registers.
    Store& store;
    WebOptions options;
    LoginThrottle throttle;
    // Guards throttle. Login takes it for the throttle's calls and lets go of it during the
    // password check, so one log-in being checked does not hold up the others.
    std::mutex throttleMutex;

    Impl(Store& s, WebOptions o) : store(s), options(std::move(o)) {
        // The clock is called later without a test, so it has to be set from here on.
        if (!options.clock) options.clock = WallClock;
    }

    // As ContextOf returns it, session and person are either both set or both empty. Code that has
    // tested person may therefore use session as well.
    struct Context {
        std::optional<Session> session;
        std::optional<Person> person;
        bool https = false;
    };

    Context ContextOf(const Request& r) {
        Context c;
        // Behind a proxy that ends TLS the request arrives as plain HTTP, and this header tells
        // which scheme the browser used. The flag is handed to the functions that build the
        // session cookies.
        c.https = options.https || r.Header("x-forwarded-proto") == "https";
        auto id = CookieValue(r.Header("cookie"), kSessionCookie);
        if (!id) return c;
        c.session = store.FindSession(*id, options.clock());
        if (c.session) c.person = store.PersonById(c.session->personId);
        // A session whose person no longer exists counts as no session, which keeps the pair
        // consistent.
        if (!c.person) c.session.reset();
        return c;
    }

    // Title and notice are escaped here and must come in raw. The body is inserted as it is, so
    // whoever builds it has to escape the values in it.
    std::string Page(const Context& c, const std::string& title, const std::string& body, const std::string& notice = {},
                     bool refused = false) {
        std::string html =
            "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>" +
            Escape(title) +
            " · Zelkora console</title><link rel=\"stylesheet\" href=\"/console/static/console.css\">"
            "<script src=\"/console/static/console.js\" defer></script></head><body><header><strong>Zelkora console</strong>";
        if (c.person) {
            html += "<a href=\"/console/projects\">Projects</a>";
            if (c.person->role == Role::Owner) html += "<a href=\"/console/people\">People</a>";
            html += "<span class=\"who\">" + Escape(c.person->login) + " (" + std::string(RoleName(c.person->role)) +
                    ")</span><form class=\"inline\" method=\"post\" action=\"/console/logout\">" + Csrf(c) +
                    "<button class=\"quiet\">Log out</button></form>";
        }
        html += "</header><main><h1>" + Escape(title) + "</h1>";
        if (!notice.empty())
            html += std::string("<div class=\"notice") + (refused ? " refused" : "") + "\" role=\"status\">" + Escape(notice) +
                    "</div>";
        return html + body + "</main></body></html>";
    }

    // Each form that posts while someone is logged in has to contain this field, because Handle
    // refuses a change without it. The log-in form has none: it is dealt with before the token is
    // tested.
    static std::string Csrf(const Context& c) {
        return c.session ? "<input type=\"hidden\" name=\"csrf\" value=\"" + Escape(c.session->csrf) + "\">" : std::string();
    }

    // --- log-in ---------------------------------------------------------------------------

    Response LoginPage(const Context& c, const std::string& notice = {}, int status = 200) {
        std::string body =
            "<section><form method=\"post\" action=\"/console/login\">"
            "<label for=\"login\">Login</label><input type=\"text\" id=\"login\" name=\"login\" autocomplete=\"username\" "
            "required>"
            "<label for=\"password\">Password</label>"
            "<input type=\"password\" id=\"password\" name=\"password\" autocomplete=\"current-password\" required>"
            "<p><button>Log in</button></p></form></section>";
        // The log-in page gets a notice only after a failure, so a notice being there is enough to
        // choose the refused style.
        return Html(status, Page(c, "Log in", body, notice, !notice.empty()));
    }

    Response Login(const Request& r, const Context& c) {
        auto fields = backend::ParseForm(r.body);
        std::string login = Field(fields, "login"), password = Field(fields, "password");
        Seconds now = options.clock();
        {
            std::lock_guard lock(throttleMutex);
            // Asked before the password is looked at, so while the wait lasts even the right
            // password is turned away and no check is spent on it.
            if (Seconds wait = throttle.WaitFor(login, r.peer, now); wait > 0)
                return LoginPage(c, "Too many failed log-ins: try again in " + std::to_string(wait) + " s.", 429);
        }
        // Overlong input skips the check and is treated as any other failure, so it counts against
        // the throttle too. 100 and 256 bytes themselves still pass.
        auto person = login.size() <= 100 && password.size() <= 256 ? store.CheckPassword(login, password) : std::nullopt;
        if (!person) {
            std::lock_guard lock(throttleMutex);
            throttle.Failed(login, r.peer, now);
            std::fprintf(stderr, "console: a failed log-in from %s\n", r.peer.c_str());
            // The same answer for an unknown login and a wrong password, so the page does not tell
            // which logins exist.
            return LoginPage(c, "The login or the password is wrong.", 401);
        }
        {
            std::lock_guard lock(throttleMutex);
            throttle.Succeeded(login);
        }
        // A fresh session at every log-in; the one the browser held before ends.
        if (c.session) store.EndSession(c.session->id);
        Session s = NewSession(person->id, now);
        // The session has to be stored before its cookie is sent; otherwise the browser would hold
        // an id that FindSession does not know and land on the log-in page again.
        if (!store.SaveSession(s)) return LoginPage(c, "The session could not be stored; try again.", 503);
        store.Note(person->accountId, person->id, "logged in", r.peer);
        Response res = Redirect("/console/projects");
        res.headers.push_back({"Set-Cookie", SessionCookie(s.id, c.https)});
        return res;
    }

    // --- projects ---------------------------------------------------------------------------

    Response ProjectsPage(const Context& c, const std::string& notice = {}, bool refused = false, int status = 200) {
        std::string body = "<section><h2>Your account's games</h2><table><tr><th>Id</th><th>Name</th><th></th></tr>";
        for (const auto& p : store.Projects(c.person->accountId))
            body += "<tr><td>" + std::to_string(p.id) + "</td><td><a href=\"/console/projects/" + std::to_string(p.id) + "\">" +
                    Escape(p.name) + "</a></td><td>" + (p.hasDraft ? "draft" : "") + "</td></tr>";
        body += "</table></section>";
        // Only hides the form from those who may not use it. The permission itself is tested in
        // Handle when the form is sent.
        if (Allows(c.person->role, Action::CreateProject))
            body +=
                "<section><h2>New project from a settings record</h2>"
                "<form method=\"post\" action=\"/console/projects/new\" enctype=\"multipart/form-data\">" +
                Csrf(c) +
                "<label for=\"record\">Settings record (ZelkSettings JSON)</label>"
                "<input type=\"file\" id=\"record\" name=\"record\" accept=\".json,application/json\" required>"
                "<label for=\"files\">The icon, images and videos it names</label>"
                "<input type=\"file\" id=\"files\" name=\"files\" multiple>"
                "<p><button>Create project</button></p></form></section>";
        return Html(status, Page(c, "Projects", body, notice, refused));
    }

    Response NewProject(const Request& r, const Context& c, const std::vector<FormPart>& parts) {
        std::string record;
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& p : parts) {
            // When no file is chosen, browsers still send one part with neither name nor bytes.
            // Such a part of the files field is skipped, while an empty file that has a name is
            // passed on.
            if (p.name == "record") record = p.bytes;
            else if (p.name == "files" && !(p.fileName.empty() && p.bytes.empty())) files.emplace_back(p.fileName, p.bytes);
        }
        int32_t id = 0;
        // An empty Refusal means success, here and wherever the Store returns one; the id is used
        // only in that case.
        Refusal refused = store.CreateProject(*c.person, record, files, &id);
        if (!refused.empty()) return ProjectsPage(c, "The project was not created:\n" + refused, true, 422);
        (void)r;
        return Redirect("/console/projects/" + std::to_string(id) + "?done=created");
    }

    // The draft when there is one, else the published state.
    Json Editing(int32_t id, bool* isDraft) {
        auto draft = store.DraftOf(id);
        *isDraft = draft.has_value();
        // The caller gets its own copy and may change it freely; nothing is stored until it is
        // passed to SaveDraft. A project with neither draft nor published state gives an empty
        // object.
        return draft ? draft->state : store.Published(id).value_or(Json::object());
    }

    std::string Nav(int32_t id) {
        std::string base = "/console/projects/" + std::to_string(id);
        return "<p class=\"row\"><a href=\"" + base + "\">Edit</a><a href=\"" + base + "/preview\">Preview</a><a href=\"" + base +
               "/history\">History</a><a href=\"" + base + "/figures\">Figures</a></p>";
    }

    Response ProjectPage(const Context& c, int32_t id, const std::string& notice = {}, bool refused = false, int status = 200) {
        bool isDraft = false;
        // A local copy that is not const, which matters below: looking up a missing key with []
        // adds a null instead of failing, and the is_array and is_object tests then read it as
        // empty or off.
        Json s = Editing(id, &isDraft);
        bool edit = Allows(c.person->role, Action::EditDraft);
        // Those who may not edit see the same form with its fields disabled and without its
        // buttons.
        std::string dis = edit ? "" : " disabled";
        std::string p = std::to_string(id);
        std::string body = Nav(id);
        AccountView view = store.View(c.person->accountId, id);
        auto problems = DraftProblems(view, id);
        body += "<section><h2>" + std::string(isDraft ? "Draft (not published yet)" : "Published") + "</h2>";
        if (isDraft && !problems.empty()) {
            std::string all;
            for (const auto& line : problems) all += line + "\n";
            body += "<div class=\"notice refused\">This draft would be refused:\n" + Escape(all) + "</div>";
        }
        body += "<form method=\"post\" action=\"/console/projects/" + p + "/draft\">" + Csrf(c);
        body += "<label for=\"name\">Name</label><input type=\"text\" id=\"name\" name=\"name\" value=\"" +
                Escape(s.value("Name", std::string())) + "\"" + dis + ">";
        body += "<label>Published on</label><div class=\"row\">";
        for (const char* x : kPlatforms) {
            bool on =
                s["Platforms"].is_array() && std::find(s["Platforms"].begin(), s["Platforms"].end(), x) != s["Platforms"].end();
            body += std::string("<label><input type=\"checkbox\" name=\"platform\" value=\"") + x + "\"" +
                    (on ? " checked" : "") + dis + "> " + x + "</label>";
        }
        body += "</div>";
        for (const char* x : kPlatforms) {
            std::string link = s["StoreLinks"].is_object() ? s["StoreLinks"].value(x, std::string()) : std::string();
            body += std::string("<label for=\"link_") + x + "\">" + x + " store link</label><input type=\"text\" id=\"link_" + x +
                    "\" name=\"link_" + x + "\" value=\"" + Escape(link) + "\"" + dis + ">";
        }
        body += "<label>Settings the game receives</label><div class=\"row\">";
        for (const char* f : kFlags) {
            // Three states: a flag the record lacks selects "game's own", and SaveDraft leaves the
            // flag out again for that choice. So a missing flag is not turned into false by a
            // save.
            std::string value = s["Record"].contains(f) ? (s["Record"][f].get<bool>() ? "on" : "off") : "";
            body += std::string("<label>") + f + " <select name=\"set_" + f + "\"" + dis + ">";
            for (auto [v, shown] : {std::pair{"", "game's own"}, {"on", "on"}, {"off", "off"}})
                body += std::string("<option value=\"") + v + "\"" + (value == v ? " selected" : "") + ">" + shown + "</option>";
            body += "</select></label>";
        }
        for (const char* f : kCampaigns) {
            // -1 equals none of the options 0 to 3, so nothing is marked and the browser shows the
            // first option, "game's own".
            int value = s["Record"].contains(f) && s["Record"][f].is_number_integer() ? s["Record"][f].get<int>() : -1;
            body +=
                std::string("<label>") + f + " <select name=\"set_" + f + "\"" + dis + "><option value=\"\">game's own</option>";
            for (int i = 0; i < 4; ++i)
                body += "<option value=\"" + std::to_string(i) + "\"" + (value == i ? " selected" : "") + ">" +
                        kCampaignNames[i] + "</option>";
            body += "</select></label>";
        }
        body += "</div>";
        body +=
            "<label for=\"placements\">Ad placements (JSON: Placement, PlacementType, Use)</label><textarea id=\"placements\" "
            "name=\"placements\"" +
            dis + ">" + Escape(s["Placements"].dump(1)) + "</textarea>";
        // Null is shown as an empty box and a blank box is saved as null, so opening and saving a
        // project without mediation changes nothing.
        body +=
            "<label for=\"mediation\">Mediation ids (JSON: Banners and AdIds; empty for none)</label><textarea id=\"mediation\" "
            "name=\"mediation\"" +
            dis + ">" + Escape(s["Mediation"].is_null() ? std::string() : s["Mediation"].dump(1)) + "</textarea>";
        body += "<label>Cross-promotion: this game promotes</label><div class=\"row\">";
        // Promotes is null when cross-promotion is off and an array when it is on, even an empty
        // one. This box carries that difference, because unticked promote boxes send nothing at
        // all.
        body += std::string("<label><input type=\"checkbox\" name=\"promoter\" value=\"1\"") +
                (s["Promotes"].is_array() ? " checked" : "") + dis + "> cross-promotion on</label>";
        for (const auto& other : store.Projects(c.person->accountId)) {
            // A game is not offered itself to promote.
            if (other.id == id) continue;
            bool on = s["Promotes"].is_array() &&
                      std::find(s["Promotes"].begin(), s["Promotes"].end(), other.id) != s["Promotes"].end();
            body += "<label><input type=\"checkbox\" name=\"promote\" value=\"" + std::to_string(other.id) + "\"" +
                    (on ? " checked" : "") + dis + "> " + Escape(other.name) + "</label>";
        }
        body += "</div><label for=\"promo\">Promo texts of this game (one a line)</label><textarea id=\"promo\" name=\"promo\"" +
                dis + ">";
        for (const auto& t : s["PromoTexts"]) body += Escape(t.get<std::string>()) + "\n";
        body += "</textarea><label>Creatives</label><table>";
        // Each remove box sends the creative's position in the list and not its link. SaveDraft
        // counts the same list from 0, so the numbering here has to follow the list's order with
        // no gaps.
        int index = 0;
        for (const auto& cr : s["Creatives"]) {
            std::string link = cr.value("FileLink", std::string());
            int type = cr.value("AdType", 0);
            body += "<tr><td>" + Escape(AdTypeName(type)) + "</td><td>" +
                    (type <= 2 ? "<img src=\"" + Escape(options.creativeBase + link) + "\" alt=\"\" width=\"64\">"
                               : std::string("video")) +
                    "</td><td class=\"link\">" + Escape(link) +
                    "</td><td><label><input type=\"checkbox\" name=\"remove\" value=\"" + std::to_string(index) + "\"" + dis +
                    "> remove</label></td></tr>";
            ++index;
        }
        body += "</table>";
        if (edit) body += "<p><button>Save draft</button></p>";
        body += "</form>";
        // A form of its own, after the other is closed, because HTML does not nest forms and a
        // file needs the multipart encoding. Edits typed into the draft form are not sent along
        // with an upload.
        if (edit)
            body +=
                "<form method=\"post\" action=\"/console/projects/" + p + "/creatives\" enctype=\"multipart/form-data\">" +
                Csrf(c) +
                "<label for=\"kind\">Add a creative</label><select id=\"kind\" name=\"kind\"><option value=\"1\">icon</option>"
                "<option value=\"2\">interstitial image</option><option value=\"4\">video</option>"
                "<option value=\"7\">interstitial video</option></select>"
                "<input type=\"file\" id=\"creative\" name=\"file\" required><p><button "
                "class=\"quiet\">Upload</button></p></form>";
        body += "</section>";
        if (isDraft && Allows(c.person->role, Action::Publish))
            body += "<section><form class=\"inline\" method=\"post\" action=\"/console/projects/" + p +
                    "/publish\" data-confirm=\"Publish this draft to every game?\">" + Csrf(c) +
                    "<button>Publish</button></form> <form class=\"inline\" method=\"post\" action=\"/console/projects/" + p +
                    "/discard\">" + Csrf(c) + "<button class=\"quiet\">Discard the draft</button></form></section>";
        // A state without a name is titled by its number, as in "Project 12".
        return Html(status, Page(c, s.value("Name", std::string("Project ") + p), body, notice, refused));
    }

    // Starts from the state being edited and replaces the parts the form covers, so keys the form
    // does not show survive. A replaced part is rebuilt from the form alone: what the form does
    // not send is gone, not kept from before.
    Response SaveDraft(const Request& r, const Context& c, int32_t id) {
        bool isDraft = false;
        Json s = Editing(id, &isDraft);
        auto f = backend::ParseForm(r.body);
        s["Name"] = Field(f, "name");
        s["Platforms"] = Json::array();
        for (const auto& x : Fields(f, "platform")) s["Platforms"].push_back(x);
        s["StoreLinks"] = Json::object();
        for (const char* x : kPlatforms)
            if (std::string link = Field(f, std::string("link_") + x); !link.empty()) s["StoreLinks"][x] = link;
        Json record = Json::object();
        for (const char* flag : kFlags) {
            std::string v = Field(f, std::string("set_") + flag);
            // Stores a JSON boolean, the result of the comparison. Other values, the empty "game's
            // own" included, leave the key out.
            if (v == "on" || v == "off") record[flag] = v == "on";
        }
        for (const char* k : kCampaigns) {
            std::string v = Field(f, std::string("set_") + k);
            // Accepts exactly one digit from 0 to 3, the positions in kCampaignNames: "2" is
            // stored as the number 2, while "" or "12" leaves the key out.
            if (v.size() == 1 && v[0] >= '0' && v[0] <= '3') record[k] = v[0] - '0';
        }
        s["Record"] = record;
        auto parse = [&](const std::string& text, const char* what, Json& into) -> Refusal {
            // The last argument turns exceptions off, so bad text gives a discarded value and a
            // message for the page. The target is assigned only after a successful parse.
            Json parsed = Json::parse(text, nullptr, false);
            if (parsed.is_discarded()) return std::string("the ") + what + " are not JSON";
            into = parsed;
            return {};
        };
        std::string placements = Field(f, "placements"), mediation = Field(f, "mediation");
        // An empty box counts as an empty list, since empty text alone is not JSON.
        if (auto why = parse(placements.empty() ? "[]" : placements, "ad placements", s["Placements"]); !why.empty())
            return ProjectPage(c, id, why, true, 422);
        // Blank text means no mediation. It has to be caught before parse, which would refuse it.
        if (mediation.find_first_not_of(" \r\n\t") == std::string::npos) s["Mediation"] = nullptr;
        else if (auto why = parse(mediation, "mediation ids", s["Mediation"]); !why.empty())
            return ProjectPage(c, id, why, true, 422);
        if (Field(f, "promoter").empty()) {
            s["Promotes"] = nullptr;
        } else {
            // Switched on with no game ticked gives an empty array, which is not the same as the
            // null above. Values that are no project id are dropped without a message.
            s["Promotes"] = Json::array();
            for (const auto& o : Fields(f, "promote"))
                if (auto other = IdOf(o)) s["Promotes"].push_back(*other);
        }
        s["PromoTexts"] = Json::array();
        std::stringstream lines(Field(f, "promo"));
        for (std::string line; std::getline(lines, line);) {
            // Forms send line breaks as CR and LF while getline splits at LF only, so the CR is
            // cut off here. Otherwise it would end up in the text, and a blank line would count as
            // a text.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) s["PromoTexts"].push_back(line);
        }
        auto removed = Fields(f, "remove");
        // Copies what stays instead of erasing in place, which would shift the positions the form
        // refers to. With three creatives and "1" ticked, positions 0 and 2 are kept.
        Json kept = Json::array();
        for (size_t i = 0; i < s["Creatives"].size(); ++i)
            if (std::find(removed.begin(), removed.end(), std::to_string(i)) == removed.end()) kept.push_back(s["Creatives"][i]);
        s["Creatives"] = kept;
        if (Refusal why = store.SaveDraft(*c.person, id, s); !why.empty()) return ProjectPage(c, id, why, true, 422);
        return Redirect("/console/projects/" + std::to_string(id) + "?done=saved");
    }

    Response UploadCreative(const Context& c, int32_t id, const std::vector<FormPart>& parts) {
        std::string kindText, name, bytes;
        // Should a name occur twice, the last part wins; the order of the two fields does not
        // matter.
        for (const auto& p : parts) {
            if (p.name == "kind") kindText = p.bytes;
            if (p.name == "file") {
                name = p.fileName;
                bytes = p.bytes;
            }
        }
        // Turns one digit into its number, so "7" becomes 7. Empty or longer text becomes 0, which
        // has no template size and so is refused by CheckCreative.
        int kind = kindText.size() == 1 ? kindText[0] - '0' : 0;
        std::string error;
        auto file = CheckCreative(kind, name, bytes, error);
        if (!file) return ProjectPage(c, id, "The file was not stored: " + error, true, 422);
        // The file is stored before the draft that names it, so a saved draft does not link to a
        // file that failed to be stored.
        if (Refusal why = store.StoreCreative(id, *file, bytes); !why.empty()) return ProjectPage(c, id, why, true, 503);
        bool isDraft = false;
        // With no draft yet this is the published state, so an upload starts a draft that has all
        // of it plus the new creative.
        Json s = Editing(id, &isDraft);
        // The Json library reads a list of pairs with string keys as an object, so one object with
        // two keys is appended.
        s["Creatives"].push_back({{"AdType", kind}, {"FileLink", file->Link(id)}});
        if (Refusal why = store.SaveDraft(*c.person, id, s); !why.empty()) return ProjectPage(c, id, why, true, 422);
        store.Note(c.person->accountId, c.person->id, "uploaded", file->Link(id) + " from " + name.substr(0, 100));
        return Redirect("/console/projects/" + std::to_string(id) + "?done=uploaded");
    }

    Response Preview(const Request& r, const Context& c, int32_t id) {
        auto q = QueryOf(r);
        std::string platform = Field(q, "platform");
        // A missing or unknown platform falls back to Google, so a plain link to the preview works
        // and the replies below are built for a platform KnownPlatform accepts or for this one.
        if (!KnownPlatform(platform)) platform = "Google";
        AccountView view = store.View(c.person->accountId, id);
        Replies replies = BuildReplies(view, id, platform);
        std::string body = Nav(id) + "<section><h2>What a game on " + Escape(platform) + " receives</h2><p class=\"row\">";
        for (const char* x : kPlatforms)
            body += "<a href=\"/console/projects/" + std::to_string(id) + "/preview?platform=" + x + "\">" + x + "</a>";
        body += "</p>";
        for (auto [kind, text] : replies.All()) {
            // A reply with a problem is shown together with its text, so the reader can see what
            // is being refused.
            auto problem = ReplyProblem(kind, *text);
            body += "<h3>" + Escape(ReplyPath(kind)) + "</h3>" +
                    (problem ? "<div class=\"notice refused\">" + Escape(*problem) + "</div>" : std::string()) + "<pre>" +
                    Escape(*text) + "</pre>";
        }
        body += "</section><section><h2>As the menu shows them</h2><div class=\"tiles\">";
        const Json& p = view.projects[id];
        if (p["Promotes"].is_array())
            for (const auto& o : p["Promotes"]) {
                auto other = view.projects.find(o.get<int32_t>());
                // A promoted game is left out when the view does not have it or when it is not
                // published on the chosen platform, so the tiles change with the platform.
                if (other == view.projects.end() ||
                    !std::count(other->second["Platforms"].begin(), other->second["Platforms"].end(), platform))
                    continue;
                const Json& g = other->second;
                std::string icon;
                // The loop does not stop at the first match: of several icons the last one in the
                // list is shown.
                for (const auto& cr : g["Creatives"])
                    if (cr.value("AdType", 0) == 1) icon = cr.value("FileLink", std::string());
                body += "<div class=\"tile\">" +
                        (icon.empty() ? std::string() : "<img src=\"" + Escape(options.creativeBase + icon) + "\" alt=\"\">") +
                        "<div><strong>" + Escape(g.value("Name", std::string())) + "</strong></div>";
                for (const auto& t : g["PromoTexts"]) body += "<div class=\"promo\">" + Escape(t.get<std::string>()) + "</div>";
                body += "</div>";
            }
        body += "</div></section>";
        return Html(200, Page(c, "Preview of " + p.value("Name", std::string()), body));
    }

    // The last 30 days (UTC) of the project's starts per platform and its creatives' downloads.
    Response FiguresPage(const Context& c, int32_t id) {
        constexpr int kDays = 30;
        Seconds now = options.clock();
        std::vector<std::string> days;
        // Oldest day first and today included: i runs from 29 down to 0, which gives 30 days, the
        // first of them 29 days back. In UTC each day has 86400 s, so no day is skipped or
        // doubled.
        for (int i = kDays - 1; i >= 0; --i) days.push_back(DayOf(now - Seconds(i) * 86400));
        std::map<std::pair<std::string, std::string>, std::map<std::string, int64_t>> series;  // (kind, platform) -> day -> n
        // Adds instead of assigning, so rows alike in kind, platform and day are summed into one
        // point.
        for (const auto& row : store.Figures(id, days.front())) series[{row.kind, row.platform}][row.day] += row.count;
        auto plot = [&](const std::string& title, const std::map<std::string, int64_t>& perDay) {
            std::vector<std::pair<std::string, int64_t>> points;
            int64_t total = 0;
            // Goes over the days and not over the rows, so a day without a row is drawn as 0 and
            // all plots cover the same 30 days.
            for (const auto& d : days) {
                auto it = perDay.find(d);
                points.emplace_back(d, it == perDay.end() ? 0 : it->second);
                total += points.back().second;
            }
            return "<h3>" + Escape(title) + ": " + std::to_string(total) + "</h3>" + PlotSvg(title + " per day", points);
        };
        std::string starts, downloads;
        // The map is sorted by kind and then by platform, so the plots of starts come out in the
        // order of the platform names. Rows of other kinds are left out.
        for (const auto& [key, perDay] : series) {
            if (key.first == "start") starts += plot("Starts on " + key.second, perDay);
            else if (key.first == "download") downloads += plot("Downloads", perDay);
        }
        const char* none = "<p>None counted in these days.</p>";
        std::string body = Nav(id) + "<p>The last " + std::to_string(kDays) + " days, " + Escape(days.front()) + " to " +
                           Escape(days.back()) +
                           " (UTC), counted from the servers' access logs about once a minute. Only counts are kept: no "
                           "address or id of a player.</p><section><h2>Game starts per day</h2>" +
                           (starts.empty() ? none : starts) + "</section><section><h2>Creative downloads per day</h2>" +
                           (downloads.empty() ? none : downloads) + "</section>";
        return Html(200, Page(c, "Figures", body));
    }

    Response History(const Context& c, int32_t id, const std::string& notice = {}, bool refused = false, int status = 200) {
        std::string body = Nav(id) + "<section><table><tr><th>When</th><th>Who</th><th>What changed</th><th></th></tr>";
        for (const auto& ch : store.History(id)) {
            // Stays raw until Lines escapes it; escaping it here too would show the entities to
            // the reader.
            std::string what;
            for (const auto& line : Difference(ch.before, ch.after)) what += line + "\n";
            if (ch.reverts) what = "undoes change " + std::to_string(*ch.reverts) + "\n" + what;
            body += "<tr><td>" + Escape(ch.when) + "<br>#" + std::to_string(ch.id) + "</td><td>" + Escape(ch.who) + "</td><td>" +
                    Lines(what) + "</td><td>";
            // The address names only the change and not the project, so Handle looks the project
            // up before it reverts.
            if (Allows(c.person->role, Action::Publish))
                body += "<form method=\"post\" action=\"/console/changes/" + std::to_string(ch.id) +
                        "/revert\" data-confirm=\"Publish the inverse of this change?\">" + Csrf(c) +
                        "<button class=\"danger\">Revert</button></form>";
            body += "</td></tr>";
        }
        body += "</table></section>";
        return Html(status, Page(c, "History", body, notice, refused));
    }

    Response PeoplePage(const Context& c, const std::string& notice = {}, bool refused = false, int status = 200) {
        std::string body = "<section><table><tr><th>Login</th><th>Role</th></tr>";
        for (const auto& p : store.People(c.person->accountId))
            body += "<tr><td>" + Escape(p.login) + "</td><td>" + std::string(RoleName(p.role)) + "</td></tr>";
        // The role options have no value attribute, so the browser sends their text, and that text
        // must be what ParseRole accepts.
        body += "</table></section><section><h2>Add a person</h2><form method=\"post\" action=\"/console/people\">" + Csrf(c) +
                "<label for=\"login\">Login</label><input type=\"text\" id=\"login\" name=\"login\" required>"
                "<label for=\"role\">Role</label><select id=\"role\" name=\"role\"><option>viewer</option><option>editor</option>"
                "<option>owner</option></select><label for=\"password\">Password</label>"
                "<input type=\"password\" id=\"password\" name=\"password\" autocomplete=\"new-password\" required>"
                "<p><button>Add</button></p></form></section>";
        return Html(status, Page(c, "People", body, notice, refused));
    }

    // --- dispatch -------------------------------------------------------------------------------

    Response Handle(const Request& r) {
        // The order of the tests below matters. Static files need no session, the log-in needs no
        // person, and what follows the CSRF test may rely on a person and, for a POST, on a
        // matching token.
        auto seg = Segments(r.path);
        if (seg.empty() || seg[0] != "console") return PlainRefusal(404, "no such page");
        if (seg.size() == 3 && seg[1] == "static") {
            Response res;
            if (seg[2] == "console.css") res.contentType = "text/css; charset=utf-8", res.body = kStyle;
            else if (seg[2] == "console.js") res.contentType = "text/javascript; charset=utf-8", res.body = kScript;
            else return PlainRefusal(404, "no such file");
            // Unlike the pages, these files hold nothing of an account, so a browser may keep them
            // for 300 s. A changed style or script can take those five minutes to show.
            res.headers = {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "max-age=300"}};
            return res;
        }
        Context c = ContextOf(r);
        bool post = r.method == "POST";
        if (post) {
            // A change comes from a page of this console: its own origin, when the browser says.
            auto origin = r.Header("origin");
            // Both schemes are accepted for the same host, as TLS may end at a proxy. A request
            // without an Origin header is let through at this point, and after the log-in it still
            // has to bring the token.
            auto host = r.Header("host");
            if (!origin.empty() && origin != "http://" + std::string(host) && origin != "https://" + std::string(host))
                return PlainRefusal(403, "a change comes from the console's own pages");
            if (r.body.size() > kUploadLimit) return PlainRefusal(413, "the request is too large");
        }
        // Has to come before the test for a person, or nobody could log in.
        if (seg.size() == 2 && seg[1] == "login") return post ? Login(r, c) : LoginPage(c);
        // Past this line person is set and, by ContextOf, session too; the code below uses both
        // without asking again.
        if (!c.person) return post ? PlainRefusal(403, "log in first") : Redirect("/console/login");

        // Every change carries its session's CSRF token, in the form or in a header.
        std::vector<FormPart> parts;
        if (post) {
            std::string token(r.Header("x-csrf-token"));
            std::string type(r.Header("content-type"));
            if (type.rfind("multipart/form-data", 0) == 0) {
                // Parsed once here, for the token and for the handlers, which receive the same
                // parts.
                if (!ParseMultipart(type, r.body, parts)) return PlainRefusal(400, "the form could not be read");
                // In a multipart form the csrf field replaces a token from the header. In a plain
                // form it is the other way round: the field is read only when the header is empty.
                for (const auto& p : parts)
                    if (p.name == "csrf") token = p.bytes;
            } else {
                if (r.body.size() > kFormLimit) return PlainRefusal(413, "the form is too large");
                if (token.empty()) token = Field(backend::ParseForm(r.body), "csrf");
            }
            if (!CsrfMatches(*c.session, token)) {
                std::fprintf(stderr, "console: a change without its CSRF token refused (%s)\n", r.path.c_str());
                return PlainRefusal(403, "the form's CSRF token is missing or wrong; reload the page");
            }
        }
        // Works only as a POST with its token, so merely following a link does not log anyone out;
        // a GET of this path ends in the 404 at the bottom.
        if (seg.size() == 2 && seg[1] == "logout" && post) {
            store.EndSession(c.session->id);
            Response res = Redirect("/console/login");
            res.headers.push_back({"Set-Cookie", EndedSessionCookie(c.https)});
            return res;
        }
        if (seg.size() == 1 || (seg.size() == 2 && seg[1] == "projects" && !post)) return ProjectsPage(c);
        // seg[1] exists, since a path of one segment has returned above.
        if (seg[1] == "people") {
            // Covers the list as well as adding: without this right the page cannot be read
            // either.
            if (!Allows(c.person->role, Action::ManagePeople)) return PlainRefusal(403, "only an owner manages people");
            if (!post) return PeoplePage(c);
            auto f = backend::ParseForm(r.body);
            auto role = ParseRole(Field(f, "role"));
            if (!role) return PeoplePage(c, "a role is owner, editor or viewer", true, 422);
            Refusal why = store.AddPerson(c.person->accountId, Field(f, "login"), *role, Field(f, "password"));
            if (!why.empty()) return PeoplePage(c, why, true, 422);
            store.Note(c.person->accountId, c.person->id, "added person", Field(f, "login"));
            return PeoplePage(c, "Added.");
        }
        // Must stand before the general projects branch, which would take "new" for a project id
        // and answer that there is no such project.
        if (seg.size() == 3 && seg[1] == "projects" && seg[2] == "new" && post) {
            if (!Allows(c.person->role, Action::CreateProject)) return PlainRefusal(403, "a viewer changes nothing");
            return NewProject(r, c, parts);
        }
        if (seg.size() == 4 && seg[1] == "changes" && seg[3] == "revert" && post) {
            if (!Allows(c.person->role, Action::Publish)) return PlainRefusal(403, "a viewer changes nothing");
            int64_t changeId = 0;
            try {
                // Throws for text that is no number and for one too large for the type; both end
                // as an unknown change.
                changeId = std::stoll(seg[2]);
            } catch (...) {
                return PlainRefusal(404, "no such change");
            }
            // Another account's change is answered as one that does not exist.
            auto project = store.ChangeProject(changeId);
            if (!project || store.ProjectAccount(*project) != c.person->accountId) return PlainRefusal(404, "no such change");
            Refusal why = store.Revert(*c.person, changeId);
            if (!why.empty()) return History(c, *project, "Not reverted: " + why, true, 409);
            return Redirect("/console/projects/" + std::to_string(*project) + "/history");
        }
        if (seg.size() >= 3 && seg[1] == "projects") {
            // The account test that follows is the one for all project pages; the methods called
            // below take the id as already tested and do not repeat it.
            auto id = IdOf(seg[2]);
            // Another account's project is answered as one that does not exist.
            if (!id || store.ProjectAccount(*id) != c.person->accountId)
                return Html(404, Page(c, "Not found", "<p>No such project.</p>"));
            std::string action = seg.size() > 3 ? seg[3] : "";
            if (!post) {
                if (action.empty()) {
                    // Comes from the address and can be any text; Page escapes it along with the
                    // rest of the notice.
                    std::string done = Field(QueryOf(r), "done");
                    return ProjectPage(c, *id, done.empty() ? "" : "Done: " + done + ".");
                }
                if (action == "preview") return Preview(r, c, *id);
                if (action == "history") return History(c, *id);
                if (action == "figures") return FiguresPage(c, *id);
                return Html(404, Page(c, "Not found", "<p>No such page.</p>"));
            }
            // Stands before the action is looked at, so an action added below is covered by the
            // same test.
            if (!Allows(c.person->role, Action::EditDraft)) return PlainRefusal(403, "a viewer changes nothing");
            if (action == "draft") return SaveDraft(r, c, *id);
            if (action == "creatives") return UploadCreative(c, *id, parts);
            if (action == "discard") {
                store.DiscardDraft(*id);
                return Redirect("/console/projects/" + std::to_string(*id) + "?done=discarded");
            }
            if (action == "publish") {
                // A refusal leaves the person on the project page with the Store's reason, under
                // status 409.
                Refusal why = store.Publish(*c.person, *id);
                if (!why.empty()) return ProjectPage(c, *id, "Not published:\n" + why, true, 409);
                return Redirect("/console/projects/" + std::to_string(*id) + "?done=published");
            }
        }
        // Also reached by a POST to a project with an action that matches none of those above.
        return PlainRefusal(404, "no such page");
    }
};

Web::Web(Store& store, WebOptions options) : impl_(std::make_shared<Impl>(store, std::move(options))) {}

void Web::Register(server::Routes& routes) {
    // The handlers hold their own reference to Impl, so it lives as long as the routes do, even
    // when the Web object is gone. The Store behind it is not kept alive this way.
    auto impl = impl_;
    for (const char* method : {"GET", "POST"}) {
        routes.Add(method, "/console", [impl](const Request& r) { return impl->Handle(r); });
        routes.Add(method, "/console/*", [impl](const Request& r) { return impl->Handle(r); });
    }
}

Response Web::Handle(const Request& request) { return impl_->Handle(request); }

}  // namespace console
