// The flat interface that apps' managed code calls: exported names, texts both ways, and
// the border that no exception crosses.

#include "Executors/WebServiceBaseUrl.h"
#include "Platform/Process.h"
#include "Runtime/Error.h"
#include "Utilities/API.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Kv::FlatInterface;

TEST(FlatInterface, ExportsAreFoundByTheirPlainNamesInTheLoadedLibrary)
{
    // What the .NET runtime does for DllImport("PlexaEngine") once the app folder has no such
    // file: open "libPlexaEngine.so" by name, which must give the library already loaded.
    void* pLibrary = dlopen("libPlexaEngine.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(pLibrary, nullptr) << dlerror();
    EXPECT_EQ(dlsym(pLibrary, "API_strApiBaseUrl"), reinterpret_cast<void*>(&API_strApiBaseUrl));
    EXPECT_EQ(dlsym(pLibrary, "API_Log"), reinterpret_cast<void*>(&API_Log));
    dlclose(pLibrary);
}

TEST(FlatInterface, WebServiceAddress)
{
    char* sz = API_strApiBaseUrl();
    ASSERT_NE(sz, nullptr);
    const QString strAddress = QString::fromUtf8(sz);
    Kv::Platform::TaskMemFree(sz);
    EXPECT_EQ(strAddress, Kv::strWebServiceBaseUrl());
    const QUrl oUrl(strAddress, QUrl::StrictMode);
    EXPECT_TRUE(oUrl.isValid());
    EXPECT_EQ(oUrl.scheme(), "https");
    EXPECT_FALSE(oUrl.host().isEmpty());
    // A base that paths are appended to.
    EXPECT_FALSE(strAddress.endsWith('/'));
}

TEST(FlatInterface, Texts)
{
    // Out: never null, an empty text is one zero byte; UTF-8 beyond ASCII.
    for (const char* szText : {"", "plain", "Gr\u00fc\u00dfe \u2713 \U0001F600"})
    {
        char* sz = szToApi(QString::fromUtf8(szText));
        ASSERT_NE(sz, nullptr);
        EXPECT_STREQ(sz, szText);
        Kv::Platform::TaskMemFree(sz);
    }
    // In: null reads as empty.
    EXPECT_TRUE(strFromApi(nullptr).isEmpty());
    EXPECT_EQ(strFromApi("\xe2\x9c\x93"), QString(QChar(0x2713)));
}

TEST(FlatInterface, LogLinesFromApps)
{
    const struct
    {
        const char* szCategory;
        const char* szText;
        const char* szLine;
    } aCases[] = {
        {"App", "hello", "[App         ] hello"},
        {"ACategoryTooLong", "\u00fcber", "[ACategoryToo] \u00fcber"},
        {nullptr, nullptr, "[            ] "},
        // "%%" is a percent sign; other conversions are text, with nothing read for them.
        {"App", "100%% done, %s %d %n", "[App         ] 100% done, %s %d %n"},
    };
    TestSupport::CLogCapture oLog;
    std::vector<std::string> astrExpected;
    for (const auto& oCase : aCases)
    {
        API_Log(oCase.szCategory, oCase.szText);
        astrExpected.emplace_back(oCase.szLine);
    }
    EXPECT_EQ(oLog.aLines(), astrExpected);
}

TEST(FlatInterface, NoExceptionLeavesAnExport)
{
    YClearThreadError();
    EXPECT_EQ(tCall("API_A", -1, []() -> int { throw std::runtime_error("no memory for it"); }), -1);
    EXPECT_EQ(strYLastError(true), "API_A failed: no memory for it");
    Call("API_B", [] { throw 42; });
    EXPECT_EQ(strYLastError(true), "API_B failed: unknown exception");
    // A text export still answers a text the caller can free.
    char* sz = szCallText("API_C", []() -> QString { throw std::logic_error("broken"); });
    ASSERT_NE(sz, nullptr);
    EXPECT_STREQ(sz, "");
    Kv::Platform::TaskMemFree(sz);
    EXPECT_EQ(strYLastError(true), "API_C failed: broken");
    // Without an exception the body's result goes through untouched, with no report.
    YClearThreadError();
    EXPECT_EQ(tCall("API_D", -1, [] { return 5; }), 5);
    EXPECT_TRUE(strYLastError(true).isEmpty());
    YClearThreadError();
}
