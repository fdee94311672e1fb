#include "service/http/CurlLibrary.h"

#ifdef VELMOR_CURL_LIBRARY
#include "platform/SharedLibrary.h"
#endif

namespace http {

namespace {

struct Loaded final {
    CurlLibrary calls;
    std::string error;  // empty when calls is complete and set up
};

Loaded Load()
{
    Loaded loaded;
    CurlLibrary& calls = loaded.calls;
#ifdef VELMOR_CURL_LIBRARY
    void* library = platform::LoadSharedLibrary(VELMOR_CURL_LIBRARY, loaded.error);
    if (library == nullptr) {
        loaded.error = "libcurl could not be loaded: " + loaded.error;
        return loaded;
    }
#define VELMOR_CURL_FIND(name)                                                                         \
    calls.name = reinterpret_cast<decltype(calls.name)>(platform::SharedLibrarySymbol(library, "curl_" #name)); \
    if (calls.name == nullptr) {                                                                       \
        loaded.error = "libcurl (" VELMOR_CURL_LIBRARY ") has no curl_" #name;                         \
        return loaded;                                                                                 \
    }
    VELMOR_CURL_CALLS(VELMOR_CURL_FIND)
#undef VELMOR_CURL_FIND
#else
#define VELMOR_CURL_TAKE(name) calls.name = &::curl_##name;
    VELMOR_CURL_CALLS(VELMOR_CURL_TAKE)
#undef VELMOR_CURL_TAKE
#endif
    if (calls.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        loaded.error = "libcurl could not be set up";
    return loaded;
}

} // namespace

const CurlLibrary* Curl(std::string& error)
{
    static const Loaded loaded = Load();
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.calls;
}

} // namespace http
