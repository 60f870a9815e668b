#pragma once

// A project display in a root element on the test display, reporting to a recording app: the
// app's handler records "Class.Method(texts)" of every callback in order, with the thread it
// ran on. The printer has a print volume of 100 x 100 x 100 units, one voxel per unit.

#include "BoxMesh.h"
#include "TestPrinter.h"
#include "UIHarness.h"

#include "support/QtPrinters.h"

#include "ElementFactory.h"
#include "Executors/CSharpExecutor.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Project/PrinterProfile.h"
#include "Project/Project.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ProjectDisplay.h"


#include <mutex>
#include <thread>

namespace DisplayAppTest
{

using UITest::poBox;

struct SAppCalls
{
    std::mutex oMutex;
    QStringList astrCalls;
    std::vector<std::thread::id> aThreads;
    // Runs inside the handler of the callback of that name, on the app's thread.
    std::function<void(const QString& strMethod)> fnDuring;
};

inline SAppCalls& oAppCalls()
{
    static SAppCalls s_o;
    return s_o;
}

inline int iRecordAppCall(void* pArguments, int)
{
    // The arguments as the app reads them, back in the display's notation: numeric texts
    // travel as ints and floats.
    const auto& o = *static_cast<CSharpExecutor::SCallBlock*>(pArguments);
    QStringList astr;
    int iInt = 0, iFloat = 0, iString = 0;
    const QString strTypes = QString::fromUtf8(o.szTypes ? o.szTypes : "");
    for (const QString& strKind : strTypes.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (strKind == QLatin1String("int"))
            astr << QString::number(o.piInts[iInt++]);
        else if (strKind == QLatin1String("float"))
            astr << Kv::DisplayCallbacks::strNumber(o.pfFloats[iFloat++]);
        else
            astr << QString::fromUtf8(o.ppszStrings[iString++]);
    SAppCalls& oCalls = oAppCalls();
    std::function<void(const QString&)> fnDuring;
    {
        std::lock_guard oGuard(oCalls.oMutex);
        oCalls.astrCalls << QStringLiteral("%1(%2)").arg(o.szMethod, astr.join(QStringLiteral(", ")));
        oCalls.aThreads.push_back(std::this_thread::get_id());
        fnDuring = oCalls.fnDuring;
    }
    if (fnDuring)
        fnDuring(QString::fromUtf8(o.szMethod));
    return 0;
}

class CDisplayAppTest : public UITest::CRootTest
{
protected:
    void SetUp() override
    {
        Kv::CProject& o = Kv::CProject::oGlobal();
        m_oFormer = o.oPrintingSetup();
        m_oFormerCamera = o.oCamera();
        m_poFamily = UITest::poInstallTestPrinter("Cube", "100,100,100");
        ASSERT_TRUE(m_poFamily);
        CSharpExecutor::SetEntryPoint(iRecordAppCall);
        Kv::DisplayCallbacks::SetExecutor(&m_oApp);
        ClearCalls();
    }
    void TearDown() override
    {
        Kv::CProject& o = Kv::CProject::oGlobal();
        if (m_pxRoot && m_pxDisplay)
        {
            m_pxRoot->makeCurrent();
            m_pxDisplay->ReleaseGLResources();
            m_pxRoot->doneCurrent();
        }
        m_pxDisplay.reset();
        CRootTest::TearDown();
        o.WaitForRecipeThread();
        QCoreApplication::processEvents();
        m_oApp.bWaitForQueue(5000);
        Kv::DisplayCallbacks::SetExecutor(nullptr);
        CSharpExecutor::SetEntryPoint(nullptr);
        {
            std::lock_guard oGuard(oAppCalls().oMutex);
            oAppCalls().fnDuring = nullptr;
        }
        o.ClearPreviewGeometry();
        o.UpdatePreviewGeometryNow();
        o.ClearDensityMainResult(o.oRecipe().poWriteReturns(__FILE__, __LINE__));
        {
            YReadWriteMutex::CWriteLock oWrite(o.oRecipe().m_oRecipeMutex, __FILE__, __LINE__);
            std::lock_guard oGuard(oWrite);
            o.oRecipe().m_oSteps.clear();
        }
        o.SetPrintingSetup(m_oFormer);
        o.SetCamera(m_oFormerCamera);
    }

    // The display filling a root of the size, named as the delegation looks it up.
    Kv::CProjectDisplay& oDisplay(int iWidth, int iHeight, const QString& strAttributes,
                                  const QString& strChildren = QString::fromLatin1(UITest::szNeutralEnvironment))
    {
        m_pxDisplay.reset();
        YRootElement& oRoot = oMakeRoot(iWidth, iHeight);
        const QString strXml =
            QStringLiteral(R"(<ProjectDisplay name="ProjectDisplay" width="%1" height="%2" %3>%4</ProjectDisplay>)")
                .arg(iWidth)
                .arg(iHeight)
                .arg(strAttributes, strChildren);
        m_pxDisplay =
            std::dynamic_pointer_cast<Kv::CProjectDisplay>(YElement::CFactory::poCreateFromXml(strXml, &oRoot));
        EXPECT_TRUE(m_pxDisplay);
        oRoot.AddChild(m_pxDisplay);
        oRoot.RequestLayout();
        m_pxRoot->grabFramebuffer();
        return *m_pxDisplay;
    }

    // The callbacks so far, once the app's queue ran dry.
    QStringList astrCalls()
    {
        m_oApp.bWaitForQueue(5000);
        std::lock_guard oGuard(oAppCalls().oMutex);
        return oAppCalls().astrCalls;
    }
    static void ClearCalls()
    {
        std::lock_guard oGuard(oAppCalls().oMutex);
        oAppCalls().astrCalls.clear();
        oAppCalls().aThreads.clear();
    }
    // Runs the GUI thread's events until the recipe thread ended and its end was handled.
    void SettleRecipe()
    {
        Kv::CProject::oGlobal().WaitForRecipeThread();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        m_oApp.bWaitForQueue(5000);
    }

    static void Show(const std::vector<std::shared_ptr<Kv::CGeometryInstance>>& apo)
    {
        Kv::CProject& o = Kv::CProject::oGlobal();
        o.ClearPreviewGeometry();
        for (const auto& po : apo)
            o.AddPreviewGeometry(po);
        o.UpdatePreviewGeometryNow();
    }

    Kv::CProject::SPrintingSetup m_oFormer;
    Kv::CCamera m_oFormerCamera;
    std::shared_ptr<Kv::CPrinterFamily> m_poFamily;
    CSharpExecutor m_oApp;
    std::shared_ptr<Kv::CProjectDisplay> m_pxDisplay;
};

} // namespace DisplayAppTest
