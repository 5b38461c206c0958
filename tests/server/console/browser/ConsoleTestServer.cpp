// The console and the game's start-up replies from one database, on one loopback port, for
// the browser test: /console through the console's own handler, the kit's five posts built
// as the console's preview builds them, creatives from the creative folder, and the browser
// game's page when given.
//   console-test-server --database CONNINFO --ads DIR [--site DIR]
#include <httplib.h>

#include <cstdio>
#include <string>

#include "server/catalogue/Database.h"
#include "server/console/Store.h"
#include "server/console/Web.h"
#include "tools/backend/BackendServer.h"

namespace {

using console::Json;

// The first field of that name in the form body wins. A missing field and an empty one both come
// back as "", so it is left to the callers' own checks to refuse it.
std::string Field(const httplib::Request& r, const std::string& name) {
    for (const auto& [n, v] : backend::ParseForm(r.body))
        if (n == name) return v;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    std::string conninfo, ads, site;
    // Arguments are read in pairs, so a last name without a value is dropped: with "--database X
    // --ads", argc is 4 and at i = 3 the test 4 < 4 ends the loop. An unknown name is skipped
    // along with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--database") conninfo = argv[i + 1];
        else if (a == "--ads") ads = argv[i + 1];
        else if (a == "--site") site = argv[i + 1];
    }
    std::string error;
    auto db = catalogue::Connection::Open(conninfo, &error);
    if (!db) {
        std::fprintf(stderr, "console-test-server: %s\n", error.c_str());
        return 1;
    }
    console::Store store(*db, ads);
    if (!store.Prepare(&error)) {
        std::fprintf(stderr, "console-test-server: %s\n", error.c_str());
        return 1;
    }
    console::Web web(store, {});
    httplib::Server http;
    // The library answers requests on several threads, while the store works on one database
    // connection. Each handler that reaches the store holds this lock while it does.
    std::mutex mutex;

    auto consoleHandler = [&](const httplib::Request& req, httplib::Response& res) {
        server::Request r;
        r.method = req.method;
        r.path = req.path;
        r.body = req.body;
        r.peer = req.remote_addr;
        // The library's path carries no query, so it is cut from the raw target, still encoded:
        // "/console/x?a=b" gives "a=b".
        if (size_t q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
        for (const auto& [k, v] : req.headers) {
            std::string lower = k;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers.emplace_back(lower, v);
        }
        // The library takes a multipart body apart itself; the console reads it whole.
        if (req.is_multipart_form_data()) {
            // The parts are put together again under a boundary of our own. A part without a file
            // name is written as a plain field, and a part's own content type is not carried over.
            const std::string boundary = "console-test-server-boundary";
            r.body.clear();
            for (const auto& [name, part] : req.files)
                r.body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"" +
                          (part.filename.empty() ? std::string() : "; filename=\"" + part.filename + "\"") + "\r\n\r\n" +
                          part.content + "\r\n";
            r.body += "--" + boundary + "--\r\n";
            // The browser's header still names its own boundary, which the rebuilt body no longer
            // uses. The match relies on the header names having been lowered above.
            for (auto& [k, v] : r.headers)
                if (k == "content-type") v = "multipart/form-data; boundary=" + boundary;
        }
        server::Response out;
        {
            std::lock_guard lock(mutex);
            out = web.Handle(r);
        }
        res.status = out.status;
        for (const auto& [k, v] : out.headers) res.set_header(k, v);
        res.set_content(std::string(out.Body()), out.contentType);
    };
    http.Get("/console.*", consoleHandler);
    http.Post("/console.*", consoleHandler);

    // The replies of a project on a platform, with the signature checked as the back end does.
    auto replies = [&](const httplib::Request& req, std::string& refusal) -> std::optional<console::Replies> {
        std::lock_guard lock(mutex);
        int32_t id = 0;
        if (console::ProjectIdProblem(Field(req, "ProjectId"), &id)) {
            refusal = "Sorry, no project with id " + Field(req, "ProjectId");
            return std::nullopt;
        }
        auto account = store.ProjectAccount(id);
        // An unknown project and a wrong signature are refused in the same words.
        if (!account || store.AccountSignature(*account) != Field(req, "Signature")) {
            refusal = "Signature mismatch for project " + std::to_string(id);
            return std::nullopt;
        }
        return console::BuildReplies(store.View(*account), id, Field(req, "Platform"));
    };
    auto post = [&](const char* path, std::string console::Replies::*member) {
        // The member pointer is captured by value because the parameter is gone by the time a
        // request arrives. A refusal goes out as plain text just as a reply does, so the client
        // has to tell them apart by the text.
        http.Post(path, [&, member](const httplib::Request& req, httplib::Response& res) {
            std::string refusal;
            auto r = replies(req, refusal);
            res.set_content(r ? (*r).*member : refusal, "text/plain; charset=UTF-8");
        });
    };
    post("/zelk/fetchproject.php", &console::Replies::project);
    post("/zelk/fetchadplacements.php", &console::Replies::placements);
    post("/cw/fetchServerAdIds.php", &console::Replies::adIds);
    post("/marloads/scripts/fetchcpproject.php", &console::Replies::promoProjects);
    http.Post("/marloads/scripts/fetchcpadurl.php", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        std::string platform = Field(req, "Platform");
        Json records = Json::array();
        // A missing or unreadable count becomes 0 and gives an empty Data list. A bad or
        // unpublished id is skipped without failing the rest: Count=2 with the ids 1002 and "abc"
        // returns the creatives of 1002 alone.
        int count = std::atoi(Field(req, "Count").c_str());
        for (int i = 1; i <= count && i <= 100; ++i) {
            int32_t id = 0;
            if (console::ProjectIdProblem(Field(req, "ProjectId" + std::to_string(i)), &id)) continue;
            auto p = store.Published(id);
            if (!p) continue;
            // A platform without a store link yields an empty link instead of an exception.
            std::string link = (*p)["StoreLinks"].value(platform, std::string());
            for (const auto& c : (*p)["Creatives"])
                records.push_back({{"Name", (*p)["Name"]},
                                   {"Project", id},
                                   {"AdType", c["AdType"]},
                                   {"FileLink", c["FileLink"]},
                                   {"DownloadLink", link}});
        }
        res.set_content(Json{{"Data", records}}.dump(), "text/plain; charset=UTF-8");
    });
    http.Get("/getconfig/pubvendors", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"is_request_in_eea_or_unknown": false})", "application/json");
    });
    http.set_mount_point("/marloads/ads", ads);
    if (!site.empty()) http.set_mount_point("/", site);
    http.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
    // The system picks a free port, so the line printed next is how the caller learns it. It is
    // flushed because stdout into a pipe is buffered and the listen call blocks for as long as the
    // server runs.
    int port = http.bind_to_any_port("127.0.0.1");
    std::printf("console-test-server listening on http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    http.listen_after_bind();
    return 0;
}
