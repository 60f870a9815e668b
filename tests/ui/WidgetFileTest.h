#pragma once

// The base of the widget tests that load a UI XML file from the test data: the asset folder,
// fresh global variables, the root's tree replaced and the palette cleared after each case.

#include "AssetManager.h"
#include "ColorSet.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "UIHarness.h"

namespace UITest
{

class CWidgetFileTest : public CRootTest
{
protected:
    // The variables named are emptied before the case.
    explicit CWidgetFileTest(std::initializer_list<const char*> aszVariables) : m_aszVariables(aszVariables)
    {
    }

    void SetUp() override
    {
        YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR));
        for (const char* sz : m_aszVariables)
            YEnvironment::oGlobal().poVariable(QString::fromLatin1(sz), true)->SetValues(QString(), false);
    }
    void TearDown() override
    {
        if (m_pxRoot)
            m_pxRoot->LoadUIFile(QStringLiteral("ui/loader/Second.xml"), 0);
        YColorSet::oGlobalPalette().clear();
        YAssetManager::oGetInstance().SetAssetFolder(QString());
        CRootTest::TearDown();
    }
    // The file as the main window loads a UI (the file, then the after-creation pass) into a
    // 400 x 300 root.
    YRootElement& oLoadWidgetFile(const char* szFile)
    {
        YRootElement& oRoot = oMakeRoot(400, 300);
        oRoot.LoadUIFile(QString::fromLatin1(szFile), 0);
        oRoot.OnCreated();
        return oRoot;
    }
    template <typename T> T& oWidget(YRootElement& oRoot, const char* szPath)
    {
        auto* po = dynamic_cast<T*>(oRoot.poFindByPath(QString::fromLatin1(szPath)));
        EXPECT_NE(po, nullptr);
        return *po;
    }
    static std::shared_ptr<YVariable> poGlobal(const char* szName)
    {
        return YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), true);
    }
    static QString strGlobal(const char* szName) { return poGlobal(szName)->strValue(0); }
    static double dGlobal(const char* szName) { return poGlobal(szName)->oValue(0).dNumber; }
    static void RunWidgetCommand(YElement& o, const char* szCommand, const QStringList& astrArguments)
    {
        o.ExecuteCommand(YCommand(QStringLiteral("$This"), QString::fromLatin1(szCommand), astrArguments),
                         nullptr);
    }

private:
    std::vector<const char*> m_aszVariables;
};

// The base of the tests of one widget kind whose cases load one file.
template <typename TWidget> class TWidgetFileTest : public CWidgetFileTest
{
protected:
    TWidgetFileTest(const char* szFile, std::initializer_list<const char*> aszVariables)
        : CWidgetFileTest(aszVariables), m_szFile(szFile)
    {
    }
    YRootElement& oLoadFile() { return oLoadWidgetFile(m_szFile); }
    TWidget& oNamed(YRootElement& oRoot, const char* szName) { return oWidget<TWidget>(oRoot, szName); }

private:
    const char* m_szFile;
};

} // namespace UITest
