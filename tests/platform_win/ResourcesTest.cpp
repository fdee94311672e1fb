// The resources of the program's module: the manifest asking for administrator rights, the
// icon group "ICON_LOGO" with its one 256 × 256 image, and the version block.
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "WinSupport.h"

namespace {

// The fixture opens the program's executable as a data file and image resource, so resources can
// be read without running any of its code. Resource copies one resource's bytes into a string, and
// returns an empty string when the resource is not found or cannot be locked. The tests check the
// manifest text, the icon group's header bytes and the icon image they point to, and the version
// block, which is read through the version API on the same path. TearDown frees the module only
// when SetUp loaded it.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = wintest::ProgramFolder() + L"velmor.exe";
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "velmor.exe beside the tests";
    }
    void TearDown() override
    {
        if (module)
            FreeLibrary(module);
    }

    std::string Resource(LPCWSTR name, LPCWSTR type)
    {
        HRSRC found = FindResourceW(module, name, type);
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(module, found);
        const char* data = static_cast<const char*>(LockResource(loaded));
        // The length comes from SizeofResource because the locked data has no terminator and may
        // hold zero bytes.
        return data ? std::string(data, SizeofResource(module, found)) : std::string();
    }

    std::wstring path;
    HMODULE module = nullptr;
};

TEST_F(ProgramResources, TheManifestAsksForAdministratorRights)
{
    std::string manifest = Resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("requestedExecutionLevel level=\"requireAdministrator\""), std::string::npos) << manifest;
}

TEST_F(ProgramResources, TheIconGroupHoldsOne256PixelImageOf32Bits)
{
    std::string group = Resource(L"ICON_LOGO", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    // A group is a 6-byte header plus one 14-byte entry per image, so 20 bytes means exactly one
    // entry.
    ASSERT_EQ(group.size(), 6u + 14u);
    EXPECT_EQ(group[4], 1); // one image
    // In an icon entry a width or height byte of 0 stands for 256.
    EXPECT_EQ(static_cast<unsigned char>(group[6]), 0u); // width 256
    EXPECT_EQ(static_cast<unsigned char>(group[7]), 0u); // height 256
    EXPECT_EQ(static_cast<unsigned char>(group[12]), 32u); // bits per pixel
    // Entry bytes 18 and 19 hold the RT_ICON id, low byte first.
    const WORD id = static_cast<WORD>(static_cast<unsigned char>(group[18]) | static_cast<unsigned char>(group[19]) << 8);
    std::string image = Resource(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)); // RT_ICON
    // A PNG-compressed image starts with one byte and then "PNG".
    EXPECT_EQ(image.substr(1, 3), "PNG");
}

TEST_F(ProgramResources, TheVersionBlockNamesTheProgram)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    wchar_t* name = nullptr;
    // The path names one language and code page block, so strings stored under any other pair fail
    // this query.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080404b0\\OriginalFilename",
        reinterpret_cast<void**>(&name), &length));
    EXPECT_EQ(std::wstring(name), L"velmor.exe");
}

} // namespace
