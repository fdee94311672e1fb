#pragma once

// The proxy setting of the default connection, put back after the tests that change it.
#include <windows.h>

#include <wininet.h>

namespace wintest {

// The setting as it was when Take() ran, set again by Restore() (once).
class SavedConnectionProxy final {
public:
    SavedConnectionProxy() = default;
    ~SavedConnectionProxy() { Restore(); }
    SavedConnectionProxy(const SavedConnectionProxy&) = delete;
    SavedConnectionProxy& operator=(const SavedConnectionProxy&) = delete;

    bool Take()
    {
        saved_[0].dwOption = INTERNET_PER_CONN_FLAGS;
        saved_[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
        saved_[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
        saved_[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
        INTERNET_PER_CONN_OPTION_LISTW list{sizeof list, nullptr, 4, 0, saved_};
        DWORD size = sizeof list;
        taken_ = InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size);
        return taken_;
    }
    void Restore()
    {
        if (!taken_)
            return;
        taken_ = false;
        INTERNET_PER_CONN_OPTION_LISTW list{sizeof list, nullptr, 4, 0, saved_};
        InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list);
        InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
        for (int i = 1; i < 4; ++i)
            GlobalFree(saved_[i].Value.pszValue);
    }

private:
    INTERNET_PER_CONN_OPTIONW saved_[4]{};
    bool taken_ = false;
};

} // namespace wintest
