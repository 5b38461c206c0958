// Peers are verified: a server whose certificate no trusted authority signed is refused,
// and the same server is accepted once its authority is configured.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/web/WebClient.h"
#include "tests/platform/web/WebFixture.h"

namespace {

// A self-signed certificate for 127.0.0.1, written as PEM files.
struct SelfSignedCertificate {
    // Serves twice: as the server's certificate and, set as caBundlePath, as the authority the
    // client trusts.
    std::string certPath;
    std::string keyPath;

    // The folder must exist already. Both files are complete when the constructor returns, so a
    // server can be made from the paths right away.
    explicit SelfSignedCertificate(const std::filesystem::path& folder) {
        certPath = (folder / "cert.pem").string();
        keyPath = (folder / "key.pem").string();
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        X509* cert = X509_new();
        // X.509 versions count from zero, so 2 means version 3, the one that allows the extensions
        // added below.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Offsets in seconds from now: valid since an hour ago and for another 24 * 3600 = 86400
        // seconds.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equals subject, which makes the certificate its own authority. The name is
        // copied, so the CN has to be in it before this call.
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        // The alternative name lets the client match the IP address it connects to; CA:TRUE lets
        // the certificate act as an authority in the client's bundle.
        for (auto [nid, value] :
             {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(cert, extension, -1);
            // X509_add_ext stores a copy, so this one is still ours to free.
            X509_EXTENSION_free(extension);
        }
        // Comes after all the fields and extensions, since the signature covers them and a later
        // change would invalidate it.
        X509_sign(cert, key, EVP_sha256());
        FILE* f = std::fopen(certPath.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
        f = std::fopen(keyPath.c_str(), "w");
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TEST(TlsTest, UntrustedCertificateIsRefusedAndTrustedOneAccepted) {
    auto folder = std::filesystem::temp_directory_path() / ("zelk-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    SelfSignedCertificate certificate(folder);

    // The server loads both files as it is constructed, so they must have been written by now.
    httplib::SSLServer server(certificate.certPath.c_str(), certificate.keyPath.c_str());
    ASSERT_TRUE(server.is_valid());
    server.Get("/getconfig/pubvendors", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"is_request_in_eea_or_unknown\":true}", "application/json");
    });
    // Binding on this thread yields the port for the URL before the serving thread starts.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/getconfig/pubvendors";

    // Default settings name no bundle, so nothing vouches for the self-signed certificate.
    auto client = std::make_unique<web::WebClient>();
    auto refused = client->Get(url);
    ASSERT_TRUE(webtest::RunUntilDone(*client, {refused.get()}));
    EXPECT_EQ(refused->result(), web::RequestResult::TransportError);
    // The word tells a refused certificate from an ordinary failure to connect, which would be a
    // TransportError as well.
    EXPECT_NE(refused->error().find("certificate"), std::string::npos) << refused->error();

    web::WebClientSettings settings;
    settings.caBundlePath = certificate.certPath;
    // The same client is kept: new settings must count for requests made after them.
    client->SetSettings(settings);
    auto accepted = client->Get(url);
    ASSERT_TRUE(webtest::RunUntilDone(*client, {accepted.get()}));
    EXPECT_TRUE(accepted->succeeded()) << accepted->error();
    EXPECT_EQ(accepted->text(), "{\"is_request_in_eea_or_unknown\":true}");

    client.reset();  // closes its kept-alive connection, so the server stops at once
    server.stop();
    thread.join();
    std::filesystem::remove_all(folder);
}

// The region check and creatives carry nothing but their address: they follow a redirect to
// https, another host included (an upgrade from http, a content host). A form, and any
// request with a query or user info, stays within its origin, and nothing reaches the other
// host.
TEST(TlsTest, PlainRequestsFollowRedirectsToHttpsAndFormsDoNot) {
    auto folder = std::filesystem::temp_directory_path() / ("zelk-tls-redirect-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    SelfSignedCertificate certificate(folder);
    httplib::SSLServer secure(certificate.certPath.c_str(), certificate.keyPath.c_str());
    ASSERT_TRUE(secure.is_valid());
    // Incremented on the server's threads and read on the test's thread, hence atomic.
    std::atomic<int> secureRequests{0};
    secure.set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
        ++secureRequests;
        // Unhandled passes the request on to the handlers below, so this only counts.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto reply = [](const httplib::Request& req, httplib::Response& res) { res.set_content("secure " + req.path, "text/plain"); };
    secure.Get(".*", reply);
    secure.Post(".*", reply);
    const int port = secure.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { secure.listen_after_bind(); });
    const std::string secureBase = "https://127.0.0.1:" + std::to_string(port);

    // Two plain back ends: the first answers with the redirects, the second must never see a
    // request.
    auto server = webtest::StartBackend();
    ASSERT_TRUE(server);
    auto other = webtest::StartBackend();
    ASSERT_TRUE(other);
    const std::string base = server->baseUrl();
    struct Case {
        const char* name;
        std::string path;  // asked of the plain back end, which redirects
        std::string location;
        bool post;
        bool followed;
    } cases[] = {
        {"region check to https", "/getconfig/pubvendors", secureBase + "/getconfig/pubvendors", false, true},
        {"creative to https", "/marloads/ads/1002/icon.png", secureBase + "/cdn/1002/icon.png", false, true},
        {"form to https", "/zelk/fetchproject.php", secureBase + "/zelk/fetchproject.php", true, false},
        {"query to https", "/getconfig/pubvendors?Signature=MWSIG-7f3a9c2e5b8d4016", secureBase + "/getconfig/pubvendors", false,
         false},
        {"plain to http elsewhere", "/getconfig/pubvendors", other->baseUrl() + "/getconfig/pubvendors", false, false},
    };
    web::WebClientSettings settings;
    // With the certificate trusted, a refused case can only be due to the redirect rule and not to
    // a failed TLS handshake.
    settings.caBundlePath = certificate.certPath;
    auto client = std::make_unique<web::WebClient>(settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The servers are shared by all cases, so faults, recorded requests and the counter start
        // afresh for each.
        server->ClearFaults();
        other->ClearRequests();
        secureRequests = 0;
        // The fault is set for the path without its query: "/getconfig/pubvendors?..." is cut to
        // "/getconfig/pubvendors". Without a '?', find gives npos and substr keeps the whole path.
        server->SetFault(c.path.substr(0, c.path.find('?')), *backend::ParseFault("redirect:307:" + c.location));
        web::Form form;
        form.AddField("Signature", "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61");
        auto request = c.post ? client->Post(base + c.path, form) : client->Get(base + c.path);
        ASSERT_TRUE(webtest::RunUntilDone(*client, {request.get()}));
        EXPECT_TRUE(other->Requests().empty());
        if (c.followed) {
            EXPECT_TRUE(request->succeeded()) << request->error();
            EXPECT_EQ(request->url(), c.location);
            // The reply echoes the path that arrived: for the creative, cutting secureBase off the
            // location leaves "/cdn/1002/icon.png", so the text is "secure /cdn/1002/icon.png".
            EXPECT_EQ(request->text(), "secure " + c.location.substr(secureBase.size()));
            EXPECT_EQ(secureRequests, 1);
        } else {
            EXPECT_EQ(request->result(), web::RequestResult::TransportError);
            // rfind from position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(request->error().rfind("Redirect refused: 307 to another origin", 0), 0u) << request->error();
            // The refusal must come before anything is sent to the redirect's target.
            EXPECT_EQ(secureRequests, 0);
        }
    }
    // The rule behind the cases above, asked directly: a query or user info makes an address no
    // longer plain.
    EXPECT_TRUE(web::IsPlainAddress("https://a.example/x/y.png"));
    EXPECT_FALSE(web::IsPlainAddress("https://a.example/x?y=1"));
    EXPECT_FALSE(web::IsPlainAddress("https://user:pw@a.example/x"));

    // The client goes first, so its kept-alive connections are closed before the servers stop.
    client.reset();
    server.reset();
    other.reset();
    secure.stop();
    // The thread's lambda refers to secure, so it must have ended before that local is destroyed.
    thread.join();
    std::filesystem::remove_all(folder);
}

}  // namespace
