/*
 * Builds the libcurl function table once per process, by loading the library VELMOR_CURL_LIBRARY
 * names or by taking the linked functions' addresses, and sets libcurl up before handing the table
 * out.
 */
#include "service/http/CurlLibrary.h"

#include <memory>
#include <utility>

namespace http {

namespace {

std::unique_ptr<const CurlLibrary> Load(std::string& error)
{
#ifdef VELMOR_CURL_LIBRARY
    std::unique_ptr<const CurlLibrary> calls = platform::LoadFunctionTable<CurlLibrary>(VELMOR_CURL_LIBRARY, error);
    if (!calls) {
        error = "libcurl could not be loaded: " + error;
        return nullptr;
    }
#else
    auto linked = std::make_unique<CurlLibrary>();
#define VELMOR_CURL_TAKE(name) linked->name = &::name;
    VELMOR_CURL_CALLS(VELMOR_CURL_TAKE)
#undef VELMOR_CURL_TAKE
    std::unique_ptr<const CurlLibrary> calls = std::move(linked);
#endif
    // A failed setup discards the table, so every call of Curl returns null with this reason.
    if (calls->curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        error = "libcurl could not be set up";
        return nullptr;
    }
    return calls;
}

} // namespace

const CurlLibrary* Curl(std::string& error)
{
    // Never freed: a request may still be under way on some thread while the process ends.
    static std::string loadError;
    // A function-local static is initialised once even when first calls run at the same time, so
    // loading happens once.
    static const CurlLibrary* const loaded = Load(loadError).release();
    if (loaded == nullptr)
        error = loadError;
    return loaded;
}

} // namespace http
