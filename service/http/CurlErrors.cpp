/*
 * Sorts libcurl result codes into the coarser ErrorKind and names each kind; HttpRequest uses the
 * sorting for failures not already explained by an abort, an oversized body or a callback error.
 */
#include "service/http/CurlErrors.h"

#include <curl/curl.h>

namespace http {

ErrorKind KindOfCurlCode(int code)
{
    switch (static_cast<CURLcode>(code)) {
    case CURLE_OK:
        return ErrorKind::Ok;
    case CURLE_URL_MALFORMAT:
        return ErrorKind::MalformedUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
        return ErrorKind::HostResolution;
    case CURLE_COULDNT_CONNECT:
        return ErrorKind::ConnectFailure;
    case CURLE_OPERATION_TIMEDOUT:
        return ErrorKind::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
        return ErrorKind::TlsConnect;
    // Certificate and trust-store problems, a pinned key mismatch included, share one kind, apart
    // from a failed handshake.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return ErrorKind::TlsCertificate;
    case CURLE_ABORTED_BY_CALLBACK:
        return ErrorKind::Aborted;
    // Any other code becomes Other; the caller keeps the number itself in HttpError.
    default:
        return ErrorKind::Other;
    }
}

const char* ErrorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Ok:
        return "Ok";
    // InvalidRequest and BodyTooLarge never come from KindOfCurlCode; HttpRequest sets them
    // itself.
    case ErrorKind::InvalidRequest:
        return "InvalidRequest";
    case ErrorKind::MalformedUrl:
        return "MalformedUrl";
    case ErrorKind::HostResolution:
        return "HostResolution";
    case ErrorKind::ConnectFailure:
        return "ConnectFailure";
    case ErrorKind::Timeout:
        return "Timeout";
    case ErrorKind::TlsConnect:
        return "TlsConnect";
    case ErrorKind::TlsCertificate:
        return "TlsCertificate";
    case ErrorKind::Aborted:
        return "Aborted";
    case ErrorKind::BodyTooLarge:
        return "BodyTooLarge";
    case ErrorKind::Other:
        return "Other";
    }
    // Reached only for a value outside the named enumerators, such as one cast from an integer.
    return "Other";
}

} // namespace http
