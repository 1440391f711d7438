/*
 * Inspects the resources inside kadmar.exe without running it. For each test the fixture loads the
 * file as data, and resource() copies out the raw bytes of one resource, which the tests read as
 * binary structures or search as text.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/version.h"
#include "tests/support/win32_temp.h"

// What kadmar.exe carries besides its code: the icon, the manifest and the version.
namespace kadmar {
namespace {

struct Exe : ::testing::Test {
    void SetUp() override {
        wchar_t full[MAX_PATH] = {};
        GetFullPathNameW(test::wide(test::module_folder() + u"\\..\\..\\kadmar.exe").c_str(),
                         MAX_PATH, full, nullptr);
        path = full;
        // Loading as a data file runs no code and resolves no imports, which is all that reading
        // resources needs.
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp has failed, so the module may be null.
        if (module != nullptr) FreeLibrary(module);
    }
    // Finds the resource with ID 1 of the given type. The bytes are copied because the locked
    // pointer is valid only while the module is loaded. A missing resource gives an empty string.
    std::string resource(LPCWSTR type) const {
        HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(1), type);
        if (r == nullptr) return {};
        const auto* p = static_cast<const char*>(LockResource(LoadResource(module, r)));
        return std::string(p, SizeofResource(module, r));
    }
    std::wstring path;
    HMODULE module = nullptr;
};

#pragma pack(push, 2)
// One entry of an icon group as stored, 14 bytes long. Without packing to 2 the compiler would pad
// it to 16, and the second entry would be read from the wrong place.
struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(Exe, IconHas32And16PixelImagesOf16Colours) {
    const std::string group = resource(RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    // The group opens with three WORDs, the last of which is the number of images; two entries
    // make 6 + 2 * 14 = 34 bytes.
    const auto count = *reinterpret_cast<const WORD*>(group.data() + 4);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(group.size(), 6u + count * sizeof(GroupEntry));
    int sizes = 0;
    for (WORD i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const GroupEntry*>(group.data() + 6) + i;
        EXPECT_EQ(e->width, e->height);
        EXPECT_EQ(e->colours, 16);
        EXPECT_EQ(e->bits, 4);
        // With exactly two images, the combined bits equal 48 only if one is 32 wide and the other
        // 16, in either order.
        sizes |= e->width;
    }
    EXPECT_EQ(sizes, 32 | 16);
}

TEST_F(Exe, ManifestDeclaresWindows7To11CommonControls6AndDpiAwareness) {
    // Searched as plain text, so the order of attributes and the spacing in the manifest count as
    // well.
    const std::string m = resource(RT_MANIFEST);
    for (const char* needle : {
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true<",
         })
        EXPECT_NE(m.find(needle), std::string::npos) << needle;
}

TEST_F(Exe, VersionResourceIsTheProjectVersion) {
    const std::string v = resource(RT_VERSION);
    ASSERT_FALSE(v.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    std::string copy = v;  // VerQueryValue wants writable memory
    // The pointer returned leads into copy, which must therefore live until the last use of fixed.
    ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The version is packed as 16-bit halves: 0x00010002 and 0x00030000 read as 1.2.3. The fourth
    // number is not compared.
    const Text shown = decimal(HIWORD(fixed->dwFileVersionMS)) + u"." +
                       decimal(LOWORD(fixed->dwFileVersionMS)) + u"." +
                       decimal(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(shown, Text(kVersion));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
}  // namespace kadmar
