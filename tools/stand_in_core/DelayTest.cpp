/*
 * Times one HEAD request to a URL with cpp-httplib and sorts the result into an answer with its
 * delay, a time-out, a failure or an unusable URL. The URL is split into an origin (scheme, host
 * and port) for the client and a path for the request. One limit covers connecting, writing and
 * reading, and an answer that arrives after the limit does not count as answered.
 */
#include "DelayTest.h"

#include "Text.h"

#include <algorithm>
#include <chrono>

#include <httplib.h>

namespace velmor::standin {

DelayOutcome MeasureDelay(const std::string& url, int timeoutMs)
{
    DelayOutcome outcome;
    const std::string lower = Lower(url.substr(0, 8));
    size_t schemeEnd = lower.rfind("http://", 0) == 0 ? 7 : lower.rfind("https://", 0) == 0 ? 8 : 0;
    if (schemeEnd == 0) {
        outcome.kind = DelayOutcome::Kind::BadUrl;
        outcome.text = "not an http or https URL";
        return outcome;
    }
    auto pathStart = url.find_first_of("/?#", schemeEnd);
    std::string origin = url.substr(0, pathStart);
    std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    if (path.front() != '/')
        path = "/" + path;
    if (origin.size() == schemeEnd) {
        outcome.kind = DelayOutcome::Kind::BadUrl;
        outcome.text = "URL without a host";
        return outcome;
    }

    const auto limit = std::chrono::milliseconds(timeoutMs);
    httplib::Client client(origin);
    if (!client.is_valid()) {
        outcome.kind = DelayOutcome::Kind::BadUrl;
        outcome.text = "URL not usable";
        return outcome;
    }
    client.set_connection_timeout(limit);
    client.set_read_timeout(limit);
    client.set_write_timeout(limit);
    client.set_keep_alive(false);

    const auto start = std::chrono::steady_clock::now();
    auto result = client.Head(path.c_str());
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (result && elapsed <= limit) {
        outcome.kind = DelayOutcome::Kind::Answered;
        // A reply in under a millisecond rounds to 0, so it is raised to 1.
        outcome.delayMs = std::max<int>(1, static_cast<int>(elapsed.count()));
        return outcome;
    }
    // Running out of time in any step (connect, send, wait for the answer) is a time-out;
    // a refusal or a broken answer that comes early is a failure.
    const bool timedOut = elapsed >= limit * 9 / 10 || (!result && result.error() == httplib::Error::ConnectionTimeout);
    outcome.kind = timedOut ? DelayOutcome::Kind::TimedOut : DelayOutcome::Kind::Failed;
    outcome.text = result ? "answer came too late" : httplib::to_string(result.error());
    return outcome;
}

} // namespace velmor::standin
