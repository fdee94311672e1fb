// TLS of the request object against a loopback server with certificates made in the test.
#include "service/http/HttpRequest.h"

#include <string>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "ErrorKindPrinter.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "TestCertificate.h"

namespace http {
namespace {

using velmor::test::LoopbackServer;
using velmor::test::MakeTestCertificate;
using velmor::test::TempDir;
using Certificate = velmor::test::TestCertificate;
using namespace std::chrono_literals;

// Suite-wide fixture: two certificates are made once and shared by every test, while each test
// starts its own server.
class HttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so it lives until TearDownTestSuite; the certificates' paths point into
        // it and are read both by the servers and, as caFile, by the client.
        dir_ = new TempDir();
        // The address as a DNS name too: with a file of trusted certificates, libcurl's Schannel
        // back end matches the host against the certificate's DNS names only.
        loopback_ = MakeTestCertificate(*dir_, "loopback", "127.0.0.1", "IP:127.0.0.1,DNS:127.0.0.1");
        elsewhere_ = MakeTestCertificate(*dir_, "elsewhere", "velmor test elsewhere", "DNS:elsewhere.example");
    }

    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override
    {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
        // GTEST_SKIP returns from SetUp, so neither the check below nor the test body runs.
        GTEST_SKIP() << "cpp-httplib was built without OpenSSL: no TLS server to test against";
#endif
        // Empty paths mean MakeTestCertificate failed once for the whole suite; every test then
        // fails here instead of with a misleading TLS error.
        ASSERT_FALSE(loopback_.cert.empty() || elsewhere_.cert.empty()) << "the test certificates could not be made";
    }

    // An HTTPS server with the certificate, at most TLS 1.2 when asked.
    static std::unique_ptr<LoopbackServer> Secure(const Certificate& certificate, bool tls12Only = false)
    {
        auto server = std::make_unique<httplib::SSLServer>(certificate.cert.c_str(), certificate.key.c_str());
        EXPECT_TRUE(server->is_valid());
        if (tls12Only) {
            // Returns 1 on success; capping the server at TLS 1.2 means a client that demands 1.3
            // finds no common version.
            EXPECT_EQ(SSL_CTX_set_max_proto_version(server->ssl_context(), TLS1_2_VERSION), 1);
        }
        auto loopback = std::make_unique<LoopbackServer>(std::move(server), true);
        // The handler captures the raw pointer because the unique_ptr moves to the caller; the
        // destructor stops and joins the server thread before the object goes, so the pointer
        // outlives every call.
        LoopbackServer* raw = loopback.get();
        loopback->server().Get("/echo", [raw](const httplib::Request& req, httplib::Response& res) {
            raw->Record(req);
            res.set_content("secure", "text/plain");
        });
        return loopback;
    }

    static HttpParams At(const LoopbackServer& server, const std::string& path, const Certificate* trusted,
        bool minimumTls13 = true)
    {
        HttpParams params;
        params.url = server.Url(path);
        params.timeout = 30s;
        params.tls.minimumTls13 = minimumTls13;
        // A null certificate leaves caFile untouched, so these self-signed certificates are not
        // added to trust.
        if (trusted != nullptr)
            params.tls.caFile = trusted->cert;
        return params;
    }

    static TempDir* dir_;
    static Certificate loopback_;
    static Certificate elsewhere_;
};

TempDir* HttpsTest::dir_ = nullptr;
Certificate HttpsTest::loopback_;
Certificate HttpsTest::elsewhere_;

TEST_F(HttpsTest, ASelfSignedCertificateFailsVerification)
{
    auto server = Secure(loopback_);
    ASSERT_TRUE(server->Start());
    HttpRequest request;
    const HttpReply reply = request.Get(At(*server, "/echo", nullptr));
    EXPECT_EQ(reply.error.kind, ErrorKind::TlsCertificate) << reply.error.message;
    EXPECT_EQ(reply.status, 0);
    // A count of 0 shows the handshake failed before any request reached the handler.
    EXPECT_EQ(server->Count(), 0u);
}

// The same server, once its certificate is trusted, answers: verification was the refusal.
TEST_F(HttpsTest, ATrustedCertificateIsAccepted)
{
    auto server = Secure(loopback_);
    ASSERT_TRUE(server->Start());
    HttpRequest request;
    const HttpReply reply = request.Get(At(*server, "/echo", &loopback_));
    ASSERT_TRUE(reply.error.ok()) << reply.error.message;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "secure");
}

TEST_F(HttpsTest, TrustGivenToOneRequestEndsWithIt)
{
    auto server = Secure(loopback_);
    ASSERT_TRUE(server->Start());
    HttpRequest request;
    // The same HttpRequest serves both calls; the second, without caFile, must fail again, so
    // Count stays at the first call's 1.
    ASSERT_TRUE(request.Get(At(*server, "/echo", &loopback_)).error.ok());
    const HttpReply reply = request.Get(At(*server, "/echo", nullptr));
    EXPECT_EQ(reply.error.kind, ErrorKind::TlsCertificate) << reply.error.message;
    EXPECT_EQ(server->Count(), 1u);
}

TEST_F(HttpsTest, ACertificateForAnotherNameFailsVerification)
{
    auto server = Secure(elsewhere_);
    ASSERT_TRUE(server->Start());
    HttpRequest request;
    // The certificate is trusted, so only the host-name match can refuse it.
    const HttpReply reply = request.Get(At(*server, "/echo", &elsewhere_));
    EXPECT_EQ(reply.error.kind, ErrorKind::TlsCertificate) << reply.error.message;
    EXPECT_EQ(server->Count(), 0u);
}

TEST_F(HttpsTest, TheTls13MinimumRefusesATls12OnlyServer)
{
    auto server = Secure(loopback_, true);
    ASSERT_TRUE(server->Start());
    HttpRequest request;
    const HttpReply refused = request.Get(At(*server, "/echo", &loopback_, true));
    // TlsConnect rather than TlsCertificate: the handshake fails on the protocol version before
    // any certificate is checked.
    EXPECT_EQ(refused.error.kind, ErrorKind::TlsConnect) << refused.error.message;
    EXPECT_EQ(server->Count(), 0u);

    const HttpReply accepted = request.Get(At(*server, "/echo", &loopback_, false));
    EXPECT_TRUE(accepted.error.ok()) << accepted.error.message;
    EXPECT_EQ(accepted.status, 200);
}

TEST_F(HttpsTest, ASecureRequestFollowsRedirectsOnlyToHttps)
{
    auto secure = Secure(loopback_);
    LoopbackServer plain;
    plain.server().Get("/echo", [&plain](const httplib::Request& req, httplib::Response& res) {
        plain.Record(req);
        res.set_content("plain", "text/plain");
    });
    // secure is captured by reference and its Url is read only when a request arrives, after Start
    // has set the port.
    plain.server().Get("/to-https", [&secure](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(secure->Url("/echo"));
    });
    secure->server().Get("/to-http", [&plain](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plain.Url("/echo"));
    });
    // Both servers start after every handler is registered, as LoopbackServer requires.
    ASSERT_TRUE(secure->Start());
    ASSERT_TRUE(plain.Start());

    HttpRequest request;
    const HttpReply down = request.Get(At(*secure, "/to-http", &loopback_));
    // The https-to-http redirect ends in an error rather than a reply from plain.
    EXPECT_FALSE(down.error.ok());
    EXPECT_EQ(plain.Count(), 0u) << "the redirect to plain http was not followed";

    // http to https is followed, and the caFile given for the first hop still verifies the https
    // one.
    const HttpReply up = request.Get(At(plain, "/to-https", &loopback_));
    ASSERT_TRUE(up.error.ok()) << up.error.message;
    EXPECT_EQ(up.body, "secure");
}

} // namespace
} // namespace http
