/*
 * Keeps each recorded request in the order add was called, for the /__requests control call; one
 * mutex guards the list, so toJson gives a consistent snapshot while handler threads keep adding.
 */
#include "RequestLog.h"

namespace velmor::testservice {

void RequestLog::add(RecordedRequest request)
{
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

nlohmann::json RequestLog::toJson() const
{
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : requests_) {
        list.push_back({{"method", r.method},
                        {"path", r.path},
                        {"query", r.query},
                        {"params", r.params},
                        {"headers", r.headers},
                        {"body", r.body},
                        {"form", r.form}});
    }
    return list;
}

void RequestLog::clear()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

} // namespace velmor::testservice
