/*
 * Drives web::WebClient against a backend started for each test, whose faults are set by path. Get
 * and Post hand back a request at once; the test then pumps the client until the request is done
 * and reads result, status, error and body from it. Faults and settings are put in place before
 * the requests they are meant for. HttpError stands for an answer with a failing status,
 * TransportError for a request that ended without a usable reply.
 */
#include "platform/web/WebClient.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/platform/web/WebFixture.h"
#include "tests/support/PumpUntil.h"

namespace {

using backend::Fault;
using backend::FaultKind;
using web::RequestResult;
using Clock = std::chrono::steady_clock;

// The steady clock does not follow changes of the system time, so the time limits in the tests
// hold.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class WebClientTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null server.
    void SetUp() override {
        server = webtest::StartBackend();
        ASSERT_TRUE(server);
        base = server->baseUrl();
    }
    // The client goes first, closing its kept-alive connections, so the server stops at once.
    std::unique_ptr<backend::BackendServer> server;
    // Members are destroyed in reverse order of declaration, so the client must stay declared
    // after the server.
    web::WebClient client;
    std::string base;
};

TEST_F(WebClientTest, PostSendsFieldsInOrderUrlEncoded) {
    web::Form form;
    form.AddField("ProjectId", 1001);
    // The value contains the encoding's own separators, a space and a two-byte UTF-8 letter. Sent
    // unescaped, its & would end the field early and its = and + would be misread.
    form.AddField("Signature", "MWSIG a&b=c+d/é");
    form.AddField("Version", "1.0.0");
    form.AddField("Platform", "Google");
    auto request = client.Post(base + "/zelk/fetchproject.php", form);
    ASSERT_TRUE(webtest::RunUntilDone(client, {request.get()}));
    EXPECT_EQ(request->method(), "POST");

    auto seen = server->Requests();
    // One entry means that the post was sent once, with no repeat.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/zelk/fetchproject.php");
    EXPECT_EQ(seen[0].body, "ProjectId=1001&Signature=MWSIG+a%26b%3Dc%2Bd%2F%C3%A9&Version=1.0.0&Platform=Google");
    std::vector<std::pair<std::string, std::string>> expected = {
        {"ProjectId", "1001"}, {"Signature", "MWSIG a&b=c+d/é"}, {"Version", "1.0.0"}, {"Platform", "Google"}};
    // The raw body above pins the exact escapes; the decoded fields show that the server gets the
    // original text back.
    EXPECT_EQ(seen[0].fields, expected);
}

TEST_F(WebClientTest, RepliesAsTextAndBytes) {
    // The download and the post are in flight on one client together, and each must end with its
    // own reply.
    auto icon = client.Get(base + "/marloads/ads/1002/icon.png");
    web::Form form;
    form.AddField("ProjectId", 1001);
    form.AddField("Signature", "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61");
    form.AddField("Version", "1.0.0");
    form.AddField("Platform", "Google");
    auto project = client.Post(base + "/zelk/fetchproject.php", form);
    ASSERT_TRUE(webtest::RunUntilDone(client, {icon.get(), project.get()}));

    ASSERT_EQ(icon->result(), RequestResult::Success) << icon->error();
    EXPECT_EQ(icon->responseCode(), 200);
    EXPECT_TRUE(icon->error().empty());
    EXPECT_FLOAT_EQ(icon->Progress(), 1.0f);
    const std::string file = webtest::ReadCatalogFile("ads/1002/icon.png");
    // The sizes must match before the bytes are compared, because std::equal reads as many bytes
    // from file as the reply holds.
    ASSERT_EQ(icon->bytes().size(), file.size());
    EXPECT_TRUE(std::equal(icon->bytes().begin(), icon->bytes().end(), reinterpret_cast<const std::uint8_t*>(file.data())));

    ASSERT_TRUE(project->succeeded()) << project->error();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(project->text().rfind("{\"TestAds\":true", 0), 0u) << project->text();
}

// The caller must tell apart "the server said no" from "no answer at all".
TEST_F(WebClientTest, FailuresAreClassified) {
    struct Case {
        const char* name;
        std::string url;
        // A path, which may end in *, with the fault to set there; without one the backend answers
        // normally.
        std::optional<std::pair<std::string, Fault>> fault;
        RequestResult result;
        // Stays 0 when no status arrived. The truncated download keeps its 200, since the status
        // came before the body broke off, so a 200 alone does not mean success.
        long status;
        std::string errorFragment;
    } cases[] = {
        {"server error", base + "/zelk/fetchproject.php",
         std::make_pair(std::string("/zelk/fetchproject.php"), Fault{FaultKind::ServerError}), RequestResult::HttpError, 500,
         "500"},
        {"missing creative", base + "/marloads/ads/1002/none.png", std::nullopt, RequestResult::HttpError, 404, "404"},
        {"closed port", "http://127.0.0.1:" + std::to_string(webtest::ClosedPort()) + "/zelk/fetchproject.php", std::nullopt,
         RequestResult::TransportError, 0, "connect"},
        {"dropped connection", base + "/cw/fetchServerAdIds.php",
         std::make_pair(std::string("/cw/fetchServerAdIds.php"), Fault{FaultKind::Drop}), RequestResult::TransportError, 0,
         "Empty reply"},
        {"truncated download", base + "/marloads/ads/1002/interstitial_1.jpg",
         std::make_pair(std::string("/marloads/ads/*"), Fault{FaultKind::Truncate}), RequestResult::TransportError, 200,
         "bytes remaining"},
        {"not a web address", "file:///etc/hostname", std::nullopt, RequestResult::TransportError, 0, "not supported"},
    };
    for (const auto& c : cases) {
        // A fault left from the case before could otherwise change this one's outcome.
        server->ClearFaults();
        if (c.fault) server->SetFault(c.fault->first, c.fault->second);
        // Addresses containing "fetch" are posted with an empty form and the others are fetched
        // with Get, so both kinds of request meet failures.
        auto request = c.url.find("fetch") != std::string::npos ? client.Post(c.url, web::Form()) : client.Get(c.url);
        ASSERT_TRUE(webtest::RunUntilDone(client, {request.get()})) << c.name;
        EXPECT_EQ(request->result(), c.result) << c.name << ": " << request->error();
        EXPECT_EQ(request->responseCode(), c.status) << c.name;
        EXPECT_NE(request->error().find(c.errorFragment), std::string::npos) << c.name << ": " << request->error();
        // Even the truncated download, which had part of its body under way, must show no text. An
        // HttpError is left out here, as such an answer may have a body.
        if (c.result == RequestResult::TransportError) {
            EXPECT_TRUE(request->text().empty()) << c.name;
        }
    }
}

// Whether a reply makes sense is for its reader to judge; the client only delivers it.
TEST_F(WebClientTest, GarbageBodyIsDeliveredAsIs) {
    // The last number is the length of the garbage body, which has to arrive whole.
    server->SetFault("/getconfig/pubvendors", Fault{FaultKind::Garbage, 0, 300});
    auto request = client.Get(base + "/getconfig/pubvendors");
    ASSERT_TRUE(webtest::RunUntilDone(client, {request.get()}));
    EXPECT_EQ(request->result(), RequestResult::Success);
    EXPECT_EQ(request->bytes().size(), 300u);
}

TEST_F(WebClientTest, SilentServerEndsAsStall) {
    struct Case {
        const char* name;
        Fault fault;
    } cases[] = {
        {"no reply at all", Fault{FaultKind::Delay, 5000}},
        {"reply stops after the first piece", Fault{FaultKind::Trickle, 5000, 64}},
    };
    // Starts from a copy of the current settings, so the other limits stay as they were.
    auto settings = client.settings();
    settings.stallTimeoutSeconds = 0.3;
    client.SetSettings(settings);
    for (const auto& c : cases) {
        server->SetFault("/marloads/ads/1003/video.mp4", c.fault);
        auto start = Clock::now();
        auto request = client.Get(base + "/marloads/ads/1003/video.mp4");
        ASSERT_TRUE(webtest::RunUntilDone(client, {request.get()}, 4.0)) << c.name;
        EXPECT_EQ(request->result(), RequestResult::TransportError) << c.name;
        EXPECT_NE(request->error().find("No data received for 0.3 s"), std::string::npos) << request->error();
        // The fault holds the reply back for 5 s, so an end within 3 s must come from the client's
        // own stall limit.
        EXPECT_LT(SecondsSince(start), 3.0) << c.name;
    }
}

TEST_F(WebClientTest, SlowSteadyReplyIsNoStall) {
    auto settings = client.settings();
    settings.stallTimeoutSeconds = 0.3;
    client.SetSettings(settings);
    // The gaps of 60 ms are a fifth of the 0.3 s limit, but the six pieces together take about
    // that long. The limit must therefore measure silence since the last data and not the length
    // of the whole transfer.
    server->SetFault("/marloads/ads/1002/icon.png", Fault{FaultKind::Trickle, 60, 300});  // 6 pieces
    auto request = client.Get(base + "/marloads/ads/1002/icon.png");
    bool sawPartialProgress = false;
    testsupport::PumpUntil([&] { return request->IsDone(); },
                           [&] {
                               // Waiting at most 20 ms at a time, less than the gap between
                               // pieces, gives the test a chance to look while the body is
                               // incomplete.
                               client.WaitAndPoll(20);
                               float p = request->Progress();
                               // Both bounds are strict, so neither the start at 0 nor the
                               // finished 1 counts as partial.
                               if (!request->IsDone() && p > 0.0f && p < 1.0f) sawPartialProgress = true;
                           },
                           5);
    ASSERT_TRUE(request->succeeded()) << request->error();
    EXPECT_EQ(request->bytes().size(), webtest::ReadCatalogFile("ads/1002/icon.png").size());
    EXPECT_TRUE(sawPartialProgress);
}

TEST_F(WebClientTest, ConnectTimeoutEndsAsTransportFailure) {
    // The closed port used earlier fails with a connect error; this one must leave the attempt
    // open, so that the connect limit is what ends it.
    webtest::UnansweredPort port;
    auto settings = client.settings();
    settings.connectTimeoutSeconds = 0.3;
    client.SetSettings(settings);
    auto start = Clock::now();
    auto request = client.Get("http://127.0.0.1:" + std::to_string(port.port()) + "/getconfig/pubvendors");
    ASSERT_TRUE(webtest::RunUntilDone(client, {request.get()}, 5.0));
    EXPECT_EQ(request->result(), RequestResult::TransportError);
    // The message has to begin with the limit in force; what follows the colon is left open.
    EXPECT_EQ(request->error().rfind("Connect timeout (0.3 s): ", 0), 0u) << request->error();
    EXPECT_LT(SecondsSince(start), 3.0);
}

TEST_F(WebClientTest, RepliesOverTheSizeCapFail) {
    // Taken from the file itself, so the two cases at the edge of the cap stay exact if the icon
    // changes.
    const size_t iconSize = webtest::ReadCatalogFile("ads/1002/icon.png").size();
    struct Case {
        const char* name;
        std::string path;
        // Both oversized bodies are 8 MiB against a cap of 1 MiB. The extra true in the second
        // withholds the length, so the client cannot refuse from the headers and has to count what
        // arrives.
        std::optional<Fault> fault;
        // The cap is inclusive: a reply of iconSize bytes passes a cap of iconSize and fails one
        // of iconSize - 1.
        size_t cap;
        bool succeeds;
    } cases[] = {
        {"announced length", "/marloads/ads/1002/video.mp4", Fault{FaultKind::Oversize, 0, 8u << 20}, 1u << 20, false},
        {"length not announced", "/marloads/ads/1002/video.mp4", Fault{FaultKind::Oversize, 0, 8u << 20, true}, 1u << 20, false},
        {"exactly at the cap", "/marloads/ads/1002/icon.png", std::nullopt, iconSize, true},
        {"one byte over", "/marloads/ads/1002/icon.png", std::nullopt, iconSize - 1, false},
    };
    for (const auto& c : cases) {
        server->ClearFaults();
        if (c.fault) server->SetFault(c.path, *c.fault);
        auto settings = client.settings();
        settings.maxReplyBytes = c.cap;
        client.SetSettings(settings);
        auto request = client.Get(base + c.path);
        ASSERT_TRUE(webtest::RunUntilDone(client, {request.get()})) << c.name;
        if (c.succeeds) {
            EXPECT_TRUE(request->succeeded()) << c.name << ": " << request->error();
        } else {
            EXPECT_EQ(request->result(), RequestResult::TransportError) << c.name;
            EXPECT_EQ(request->error(), "Reply larger than the limit of " + std::to_string(c.cap) + " bytes") << c.name;
            // What had arrived before the cap was passed must not be left for the caller to read
            // as a body.
            EXPECT_TRUE(request->bytes().empty()) << c.name;
        }
    }
}

TEST(SameOriginTest, SchemeHostAndPortMustAllMatch) {
    struct Case {
        const char* from;
        const char* to;
        bool same;
    } cases[] = {
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b?x=1", true},
        {"https://api.example/a", "https://API.example:443/b", true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", false},
        {"http://127.0.0.1:8080/a", "http://localhost:8080/a", false},
        {"https://api.example/a", "http://api.example/a", false},
        {"http://api.example/a", "https://api.example/a", false},
        {"https://api.example/a", "https://api.example.evil/a", false},
        {"https://api.example/a", "not an address", false},
    };
    for (const auto& c : cases) EXPECT_EQ(web::SameOrigin(c.from, c.to), c.same) << c.from << " -> " << c.to;
}

// A redirect is followed only within the request's origin: one to another port, host or
// scheme ends the request as a transport error naming it, and nothing is sent there.
TEST_F(WebClientTest, RedirectsToAnotherOriginAreRefused) {
    auto other = webtest::StartBackend();
    ASSERT_TRUE(other);
    const std::string otherPort = other->baseUrl();
    // Leads to the same server under another host name, so a redirect wrongly followed would show
    // up among that server's requests.
    const std::string otherHost = "http://localhost:" + std::to_string(server->port());
    struct Case {
        const char* name;
        // Text for ParseFault: the kind, the status to send and the target, which may itself
        // contain colons or be a bare path.
        std::string fault;
        bool followed;
        std::string arrivesAt;  // the path the server saw last, when followed
        // A 307 repeats the POST at the new address, while a 303 turns it into a GET.
        std::string method;
    } cases[] = {
        {"307 to another port", "redirect:307:" + otherPort + "/zelk/fetchproject.php", false, "", ""},
        {"308 to another host", "redirect:308:" + otherHost + "/zelk/fetchproject.php", false, "", ""},
        {"302 to another scheme", "redirect:302:https://127.0.0.1:" + std::to_string(server->port()) + "/zelk/fetchproject.php",
         false, "", ""},
        {"307 within the origin", "redirect:307:" + base + "/zelk/fetchproject.php", true, "/zelk/fetchproject.php", "POST"},
        {"303 within the origin, relative", "redirect:303:/getconfig/pubvendors", true, "/getconfig/pubvendors", "GET"},
        {"a loop", "redirect:307:" + base + "/zelk/fetchadplacements.php", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->ClearFaults();
        // The server records requests across cases, and the count below expects those of this case
        // alone.
        server->ClearRequests();
        other->ClearRequests();
        auto fault = backend::ParseFault(c.fault);
        ASSERT_TRUE(fault);
        server->SetFault("/zelk/fetchadplacements.php", *fault);
        web::Form form;
        form.AddField("ProjectId", 1001);
        form.AddField("Signature", "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61");
        auto request = client.Post(base + "/zelk/fetchadplacements.php", form);
        ASSERT_TRUE(webtest::RunUntilDone(client, {request.get()}));
        EXPECT_TRUE(other->Requests().empty());
        const auto seen = server->Requests();
        if (c.followed) {
            EXPECT_TRUE(request->succeeded()) << request->error();
            // The first post and the one request that followed the redirect.
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen.back().path, c.arrivesAt);
            EXPECT_EQ(seen.back().method, c.method);
            // After a redirect, url() gives the final address, with a relative target completed
            // from the request's origin.
            EXPECT_EQ(request->url(), base + c.arrivesAt);
        } else {
            EXPECT_EQ(request->result(), RequestResult::TransportError);
            EXPECT_EQ(request->error().rfind("Redirect refused: ", 0), 0u) << request->error();
            EXPECT_TRUE(request->text().empty());
            // The loop stays within its origin, so it may be followed several times before it is
            // refused; hence the paths are checked and not the count. For the other host, an entry
            // with the target's path would reveal a followed redirect.
            for (const auto& r : seen) EXPECT_EQ(r.path, "/zelk/fetchadplacements.php");
        }
    }
}

// Each request may carry its own cap; the client's applies to the rest.
TEST_F(WebClientTest, ARequestsOwnCapTakesPrecedence) {
    // A body of 3 MiB lies between the client's cap of 1 MiB and the request's own 4 MiB, so the
    // same download must fail for one request and succeed for the other.
    server->SetFault("/marloads/ads/1002/video.mp4", Fault{FaultKind::Oversize, 0, 3u << 20});
    auto defaultCap = client.Get(base + "/marloads/ads/1002/video.mp4");
    auto ownCap = client.Get(base + "/marloads/ads/1002/video.mp4", 4u << 20);
    ASSERT_TRUE(webtest::RunUntilDone(client, {defaultCap.get(), ownCap.get()}));
    // A request's own cap leaves the client's setting unchanged.
    EXPECT_EQ(client.settings().maxReplyBytes, 1u << 20);
    EXPECT_EQ(defaultCap->error(), "Reply larger than the limit of 1048576 bytes");
    EXPECT_TRUE(ownCap->succeeded()) << ownCap->error();
    EXPECT_EQ(ownCap->bytes().size(), 3u << 20);
}

// Requests sharing a budget hold their replies within it until each is released: one that
// would take them past it fails with the limit named, and a released one makes room again.
TEST_F(WebClientTest, RequestsSharingABudgetHoldNoMoreThanItTogether) {
    // One reply is 614400 bytes and fits the budget of 1048576; two make 1228800 and do not. The
    // length is withheld, so the excess comes to light as data arrives.
    server->SetFault("/marloads/ads/1002/video.mp4", Fault{FaultKind::Oversize, 0, 600u << 10, true});
    auto budget = std::make_shared<web::ReplyBudget>(1u << 20);
    const std::string url = base + "/marloads/ads/1002/video.mp4";
    // A cap of 0 sets no cap of its own for the request: the reply of 600 KiB still gets through.
    auto first = client.Get(url, 0, budget);
    ASSERT_TRUE(webtest::RunUntilDone(client, {first.get()}));
    ASSERT_TRUE(first->succeeded()) << first->error();
    EXPECT_GE(budget->held, 600u << 10);
    // The first request is finished but not released, so its bytes still count and leave too
    // little room for this one.
    auto second = client.Get(url, 0, budget);
    ASSERT_TRUE(webtest::RunUntilDone(client, {second.get()}));
    EXPECT_EQ(second->result(), RequestResult::TransportError);
    EXPECT_EQ(second->error(), "Replies in flight together larger than the limit of 1048576 bytes");
    EXPECT_TRUE(second->bytes().empty());
    first.reset();
    second.reset();
    // Exactly zero shows that the failed request gives back its share as well; anything left would
    // shrink the budget for later ones.
    EXPECT_EQ(budget->held, 0u);
    auto third = client.Get(url, 0, budget);
    ASSERT_TRUE(webtest::RunUntilDone(client, {third.get()}));
    EXPECT_TRUE(third->succeeded()) << third->error();
}

TEST_F(WebClientTest, TwentyDownloadsInFlightAtOnce) {
    // Each creative takes 400 ms on the server; one after another would take 8 s.
    server->SetFault("/marloads/ads/*", Fault{FaultKind::Delay, 400});
    const char* files[] = {"icon.png", "interstitial_1.jpg", "interstitial_2.jpg", "video.mp4", "interstitial_video.mp4"};
    // Four rows of five files make twenty. 1002 is listed twice, so its files are each requested
    // twice at the same time.
    const char* projects[] = {"1002", "1003", "1004", "1002"};
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<web::WebRequest>> requests;
    auto start = Clock::now();
    for (int i = 0; i < 20; ++i) {
        // For i = 7 this gives projects[1] and files[2], "1003/interstitial_2.jpg". Paths and
        // requests grow together, so an index means the same download in both.
        paths.push_back(std::string(projects[i / 5]) + "/" + files[i % 5]);
        requests.push_back(client.Get(base + "/marloads/ads/" + paths.back()));
    }
    // Requests count as in flight from the moment they are started, before the client is pumped.
    EXPECT_EQ(client.inFlight(), 20u);
    ASSERT_TRUE(webtest::RunUntilDone(client, requests));
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_EQ(client.inFlight(), 0u);
    for (size_t i = 0; i < requests.size(); ++i) {
        ASSERT_TRUE(requests[i]->succeeded()) << paths[i] << ": " << requests[i]->error();
        // Comparing with the file of the same index would expose replies handed to the wrong
        // request.
        EXPECT_EQ(requests[i]->text(), webtest::ReadCatalogFile("ads/" + paths[i])) << paths[i];
    }
}

TEST_F(WebClientTest, ReleasingOrAbortingEndsOnlyThatRequest) {
    // The delay of 3 s keeps these two requests open while they are released and aborted.
    server->SetFault("/getconfig/pubvendors", Fault{FaultKind::Delay, 3000});
    auto released = client.Get(base + "/getconfig/pubvendors");
    auto aborted = client.Get(base + "/getconfig/pubvendors");
    auto kept = client.Get(base + "/marloads/ads/1002/icon.png");
    client.Poll();
    EXPECT_EQ(client.inFlight(), 3u);

    // Dropping the handle cancels the transfer. No Poll comes between this and the count below, so
    // both endings must take effect at once.
    released.reset();
    aborted->Abort();
    EXPECT_EQ(client.inFlight(), 1u);
    // Unlike the released request, the aborted one still has its handle, which must report how it
    // ended.
    EXPECT_TRUE(aborted->IsDone());
    EXPECT_EQ(aborted->result(), RequestResult::TransportError);
    EXPECT_EQ(aborted->error(), "Request aborted");
    aborted->Abort();  // a second abort changes nothing

    ASSERT_TRUE(webtest::RunUntilDone(client, {kept.get()}));
    EXPECT_TRUE(kept->succeeded()) << kept->error();
}

TEST_F(WebClientTest, ClosingTheClientEndsItsRequests) {
    server->SetFault("/getconfig/pubvendors", Fault{FaultKind::Delay, 3000});
    // A client of its own, because it has to be destroyed in the middle of the test, which the
    // fixture's cannot be.
    auto own = std::make_unique<web::WebClient>();
    auto request = own->Get(base + "/getconfig/pubvendors");
    own->Poll();
    // The request outlives its client here, so closing the client must mark it done; otherwise a
    // caller waiting on IsDone would wait for ever.
    own.reset();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->result(), RequestResult::TransportError);
    request.reset();  // outliving its client is safe
}

}  // namespace
