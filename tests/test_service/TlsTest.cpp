/*
 * Runs the service with a freshly made self-signed certificate and checks HTTPS. The base URL and
 * the links in replies switch to https, control requests work over TLS, and a client that demands
 * TLS 1.3 connects. A verifying client rejects the certificate, and --tls-max-version 1.2 shuts
 * out the TLS 1.3 client while still serving TLS 1.2.
 */
#include "ApiClient.h"
#include "TestCertificate.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>

namespace velmor::test {
namespace {

// A throw-away self-signed certificate for 127.0.0.1.
TestCertificate MakeCertificate(const TempDir& dir)
{
    TestCertificate made = MakeTestCertificate(dir, "service", "127.0.0.1", "IP:127.0.0.1");
    // EXPECT rather than ASSERT lets the helper still return a value; callers assert on cert
    // themselves.
    EXPECT_FALSE(made.cert.empty()) << "the test certificate could not be made";
    return made;
}

// A client that insists on TLS 1.3, as the service client does.
bool Tls13ClientConnects(uint16_t port)
{
    httplib::SSLClient client("127.0.0.1", port);
    // Verification is off because the certificate is self-signed; only the protocol version is
    // under test.
    client.enable_server_certificate_verification(false);
    // With the minimum at TLS 1.3, the handshake fails against a server capped at 1.2.
    SSL_CTX_set_min_proto_version(client.ssl_context(), TLS1_3_VERSION);
    // The Result is true whenever any HTTP reply arrives; its status is not checked.
    return static_cast<bool>(client.Get("/api/client/v3/getconfig"));
}

TEST(TestServiceTls, ServesHttpsWithTheGivenCertificate)
{
    TempDir dir;
    const TestCertificate certificate = MakeCertificate(dir);
    ASSERT_FALSE(certificate.cert.empty());
    TestService service({"--cert", certificate.cert, "--key", certificate.key});
    EXPECT_EQ(service.baseUrl(), "https://" + service.hostSpec());

    ApiReply reply = ApiClient(service).get("/api/client/v3/getconfig");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json()["data"]["user_login_url"], service.baseUrl() + "/web/login")
        << "links point back at the service with its scheme";
    EXPECT_TRUE(service.control(R"({"status":445,"times":1})")) << "control requests go over HTTPS as well";
    // The times 1 fault installed over HTTPS hits this next request.
    EXPECT_EQ(ApiClient(service).get("/api/client/v3/getconfig").status, 445);
    EXPECT_TRUE(Tls13ClientConnects(service.port()));

    // Self-signed: a client that verifies refuses it.
    httplib::Client verifying(service.baseUrl());
    httplib::Result result = verifying.Get("/api/client/v3/getconfig");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error(), httplib::Error::SSLServerVerification);
}

TEST(TestServiceTls, CanOfferNothingAboveTls12)
{
    TempDir dir;
    const TestCertificate certificate = MakeCertificate(dir);
    ASSERT_FALSE(certificate.cert.empty());
    TestService service({"--cert", certificate.cert, "--key", certificate.key, "--tls-max-version", "1.2"});
    EXPECT_EQ(ApiClient(service).get("/api/client/v3/getconfig").status, 200) << "a TLS 1.2 client is served";
    EXPECT_FALSE(Tls13ClientConnects(service.port()));
}

} // namespace
} // namespace velmor::test
