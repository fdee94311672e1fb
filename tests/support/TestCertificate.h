#pragma once

#include <string>

namespace velmor::test {

class TempDir;

// A self-signed certificate and the file of its key; both empty when it could not be made.
struct TestCertificate {
    std::string cert;
    std::string key;
};

// Makes a throw-away self-signed certificate (P-256 key, valid two days, a CA of its own as
// `openssl req -x509` makes it) for COMMON_NAME and SUBJECT_ALT_NAME ("IP:127.0.0.1",
// "DNS:elsewhere.example") with the OpenSSL library, so it needs no openssl program, and
// writes it as DIR/NAME.crt and DIR/NAME.key in PEM.
TestCertificate MakeTestCertificate(const TempDir& dir, const std::string& name, const std::string& commonName,
    const std::string& subjectAltName);

} // namespace velmor::test
