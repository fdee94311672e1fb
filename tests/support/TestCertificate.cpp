/*
 * Makes a self-signed P-256 CA certificate with a chosen common name and subject alternative name,
 * valid for about two days. It writes the certificate and its unencrypted private key as PEM files
 * in a TempDir. Sign fills the fields and signs once, then MakeTestCertificate re-signs until
 * WholeSignature accepts both signature halves. Any failure returns an empty TestCertificate.
 */
#include "TestCertificate.h"

#include <memory>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "TempDir.h"

namespace velmor::test {
namespace {

// Turns an OpenSSL free function into a unique_ptr deleter type.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

// BIO_free returns int, so it is wrapped to fit Freer's void(T*) signature.
void CloseBio(BIO* bio)
{
    BIO_free(bio);
}
using File = std::unique_ptr<BIO, Freer<BIO, CloseBio>>;
using EcdsaSignature = std::unique_ptr<ECDSA_SIG, Freer<ECDSA_SIG, ECDSA_SIG_free>>;

bool AddExtension(X509* certificate, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Subject and issuer are both the certificate itself, so the authority key identifier takes
    // its key id from the subject key identifier added just before it.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool Sign(X509* certificate, EVP_PKEY* key, const std::string& commonName, const std::string& subjectAltName)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    // Version value 2 means X.509 v3, which the extensions need. Validity runs from an hour back
    // to two days ahead. The issuer is set after the CN is added, so it carries the CN.
    return X509_set_version(certificate, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1) == 1
        && X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr
        && X509_gmtime_adj(X509_getm_notAfter(certificate), 2L * 24 * 3600) != nullptr
        && X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1
        && X509_set_issuer_name(certificate, subject) == 1 && X509_set_pubkey(certificate, key) == 1
        && AddExtension(certificate, NID_subject_key_identifier, "hash")
        && AddExtension(certificate, NID_authority_key_identifier, "keyid:always")
        && AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE")
        && AddExtension(certificate, NID_subject_alt_name, subjectAltName)
        && X509_sign(certificate, key, EVP_sha256()) > 0;
}

// Whether both halves of the certificate's ECDSA signature are as long as the P-256 key.
// Wine's certificate chain check takes a signature whose r or s is shorter (its top byte
// zero, about one signature in 128) for a bad one ("CertGetCertificateChain error mask:
// 0x00000008"), so a certificate is signed afresh, with new randomness, until both are whole.
bool WholeSignature(const X509* certificate)
{
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, certificate);
    if (!signature)
        return false;
    const unsigned char* der = signature->data;
    EcdsaSignature parts(d2i_ECDSA_SIG(nullptr, &der, signature->length));
    if (!parts)
        return false;
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(parts.get(), &r, &s);
    // BN_num_bytes drops leading zero bytes, so a half whose top byte is zero counts 31.
    return BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
}

} // namespace

TestCertificate MakeTestCertificate(const TempDir& dir, const std::string& name, const std::string& commonName,
    const std::string& subjectAltName)
{
    Key key(EVP_EC_gen("P-256"));
    Certificate certificate(X509_new());
    if (!key || !certificate || !Sign(certificate.get(), key.get(), commonName, subjectAltName))
        return {};
    // ECDSA draws a fresh nonce at each signing, so repeated signing eventually gives whole
    // halves; 1000 tries bound the loop.
    for (int attempt = 0; !WholeSignature(certificate.get()); ++attempt) {
        if (attempt == 1000 || X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
            return {};
    }
    TestCertificate made{dir.file(name + ".crt"), dir.file(name + ".key")};
    // BIO_new_file with "w" creates or truncates, and both files are closed when the File handles
    // are freed.
    File certFile(BIO_new_file(made.cert.c_str(), "w"));
    File keyFile(BIO_new_file(made.key.c_str(), "w"));
    if (!certFile || !keyFile || PEM_write_bio_X509(certFile.get(), certificate.get()) != 1
        || PEM_write_bio_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return made;
}

} // namespace velmor::test
