/*
 * The harness puts one display in front of the process-wide project and records what it asks of
 * the app. SetUp keeps the project's printing setup and camera and routes the display's callbacks
 * through m_oApp to iRecordAppCall, which appends each as text to a shared list. A test then calls
 * oDisplay, fills the preview with Show, sets the view with Aim, and reads the outcome through
 * astrAppCalls or turns world points into pixels with ptScreen. Project, entry point and list
 * outlive a single test, so TearDown empties the queue before it unhooks the recorder and puts the
 * kept state back.
 */
#pragma once

// What the tests of the display's camera, pointer input and selection share: a display in a
// real window on a 100 x 100 x 100 printer, the app's callbacks recorded in order, box
// meshes with outward triangle normals, and placed instances of them in the preview.

#include "BoxMesh.h"
#include "TestPrinter.h"
#include "UIHarness.h"

#include "ColorSet.h"
#include "ElementFactory.h"
#include "Executors/CSharpExecutor.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Project/PrinterProfile.h"
#include "Project/Project.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ProjectDisplay.h"


#include <cmath>
#include <functional>
#include <mutex>

namespace DisplayInteractionTest
{

// Guards s_astrAppCalls: the handler is run from the executor's queue while the test reads or
// clears the list.
inline std::mutex s_oCallsMutex;
inline QStringList s_astrAppCalls;

// The app's handler: "Method(arguments)", each argument as the display wrote it (whole
// numbers in base 10, others with 10 decimals).
inline int iRecordAppCall(void* pArguments, int)
{
    const auto& o = *static_cast<CSharpExecutor::SCallBlock*>(pArguments);
    QStringList astr;
    // Each kind has its own array and so its own index: "int,float,int" reads piInts[0],
    // pfFloats[0], then piInts[1].
    int iFloat = 0, iInt = 0, iString = 0;
    // Splitting an empty string would give one empty kind, which the loop would read as a string
    // argument, so a call without arguments gets an empty list instead.
    const QStringList astrKinds =
        o.szTypes && *o.szTypes ? QString::fromUtf8(o.szTypes).split(QLatin1Char(',')) : QStringList();
    for (const QString& strKind : astrKinds)
        if (strKind == QLatin1String("int"))
            astr << QString::number(o.piInts[iInt++]);
        else if (strKind == QLatin1String("float"))
            astr << Kv::DisplayCallbacks::strNumber(double(o.pfFloats[iFloat++]));
        else
            astr << QString::fromUtf8(o.ppszStrings[iString++]);
    std::lock_guard oGuard(s_oCallsMutex);
    // The two-argument form of arg fills both places in one pass, so a "%1" or "%2" inside an
    // argument's text stays as written.
    s_astrAppCalls << QStringLiteral("%1(%2)").arg(QString::fromUtf8(o.szMethod), astr.join(QStringLiteral(", ")));
    return 0;
}

// A closed box of 12 triangles, each with its outward unit normal in its record.
inline std::shared_ptr<Kv::CAssembly> poBoxAssembly(const TY3Vector<float>& a, const TY3Vector<float>& b)
{
    const std::shared_ptr<Kv::CSolid> poSolid = UITest::poBoxSolid(a, b);
    const TY3Vector<float> c = (a + b) * 0.5f;
    for (uint32_t t = 0; t < 12; ++t)
    {
        const TY3Vector<float> p0 = poSolid->vecVertex(poSolid->aTriangles[3 * t]);
        const TY3Vector<float> p1 = poSolid->vecVertex(poSolid->aTriangles[3 * t + 1]);
        const TY3Vector<float> p2 = poSolid->vecVertex(poSolid->aTriangles[3 * t + 2]);
        // The cross product's direction depends on the vertex order, so it is checked against the
        // box's centre below. The box needs some extent on every axis, or a triangle has no area
        // and its normal no length to divide by.
        TY3Vector<float> n = (p1 - p0).vecCross(p2 - p0);
        n = n * (1.0f / std::sqrt(n.rLengthSqr()));
        // For a box from (-5, -5, 0) to (5, 5, 10) the centre is (0, 0, 5); a top triangle with
        // normal (0, 0, -1) gives -5 here and is flipped to (0, 0, 1). This holds because a box is
        // convex. The vertex order itself stays as it was.
        if (n.rDot((p0 + p1 + p2) * (1.0f / 3) - c) < 0)
            n = -n;
        poSolid->aTriangleInfos[t].vecNormal = n;
    }
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    poAssembly->AddSolid(poSolid);
    return poAssembly;
}

// A selectable instance of a box, placed.
inline std::shared_ptr<Kv::CAssemblyInstance> poBox(const TY3Vector<float>& a, const TY3Vector<float>& b,
                                                    const TY3Vector<float>& vecPosition = {0, 0, 0},
                                                    const TY3Vector<float>& vecScale = {1, 1, 1})
{
    auto po = std::make_shared<Kv::CAssemblyInstance>(poBoxAssembly(a, b));
    po->SetSelectable(true);
    po->SetPosition(vecPosition, 0);
    po->SetScale(vecScale, 0);
    return po;
}

class CDisplayTest : public UITest::CRootTest
{
protected:
    static constexpr int nSize = 200;

    void SetUp() override
    {
        Kv::CProject& o = Kv::CProject::oGlobal();
        // Taken before the test printer is installed: googletest runs TearDown even when the
        // assertion below ends SetUp, and it restores from these members.
        m_oFormer = {o.poPrinter(), o.poMaterial(), o.strPrintingProfile(), 0};
        m_oFormerCamera = o.oCamera();
        m_poFamily = UITest::poInstallTestPrinter("Cube", "100,100,100");
        ASSERT_TRUE(m_poFamily);
        YColorSet::SetPaletteExpression(QStringLiteral("Albedo.Deselected"), QStringLiteral("#b0b0b0"));
        CSharpExecutor::SetEntryPoint(iRecordAppCall);
        Kv::DisplayCallbacks::SetExecutor(&m_oApp);
        std::lock_guard oGuard(s_oCallsMutex);
        s_astrAppCalls.clear();
    }
    void TearDown() override
    {
        Kv::CProject& o = Kv::CProject::oGlobal();
        if (m_pxRoot && m_pxDisplay)
        {
            // GL objects can only be deleted with their context current, so this comes before the
            // display is reset and the base class tears down.
            m_pxRoot->makeCurrent();
            m_pxDisplay->ReleaseGLResources();
            {
                // The inner scope ends the read access before the preview is cleared further down.
                const Kv::CProject::CReadAccessPreviewGeometry oAccess(&o);
                for (const auto& po : oAccess.aPreviewGeometry())
                    po->DestroyGLObjects();
            }
            m_pxRoot->doneCurrent();
        }
        m_pxDisplay.reset();
        CRootTest::TearDown();
        // Calls still queued need the entry point and the executor, so the queue is waited for
        // before both are taken away.
        m_oApp.bWaitForQueue(5000);
        Kv::DisplayCallbacks::SetExecutor(nullptr);
        CSharpExecutor::SetEntryPoint(nullptr);
        o.ClearPreviewGeometry();
        o.UpdatePreviewGeometryNow();
        o.ClearDensityMainResult(o.oRecipe().poWriteReturns(__FILE__, __LINE__));
        o.SetPrintingSetup(m_oFormer);
        o.SetCamera(m_oFormerCamera);
    }

    // A display filling the window, laid out and painted once.
    Kv::CProjectDisplay& oDisplay(const QString& strAttributes = QString())
    {
        m_pxDisplay.reset();
        YRootElement& oRoot = oMakeRoot(nSize, nSize);
        // The first arg call puts nSize in both places marked %1; the second fills %2 and %3
        // together, so percent signs in the attributes are not taken for markers.
        const QString strXml =
            QStringLiteral(
                R"(<ProjectDisplay name="View" width="%1" height="%1" background="#000000ff" %2>%3</ProjectDisplay>)")
                .arg(nSize)
                .arg(strAttributes, QString::fromLatin1(UITest::szNeutralEnvironment));
        m_pxDisplay = std::dynamic_pointer_cast<Kv::CProjectDisplay>(
            YElement::CFactory::poCreateFromXml(strXml, &oRoot));
        EXPECT_TRUE(m_pxDisplay);
        oRoot.AddChild(m_pxDisplay);
        oRoot.RequestLayout();
        m_pxRoot->grabFramebuffer();
        return *m_pxDisplay;
    }

    // The camera at a pose, looking at the target, with the display's projection.
    static void Aim(const TY3Vector<float>& vecTarget, float fRotationX, float fRotationZ, float fDistance)
    {
        Kv::CProject& oProject = Kv::CProject::oGlobal();
        Kv::CCamera o = oProject.oCamera();
        // The viewport has the window's size, so that ptScreen's results are window pixels. The
        // near and far offsets are carried over from the current camera.
        o.SetViewport(nSize, nSize, 45, o.m_fNearOffset, o.m_fFarOffset);
        o.SetTarget(vecTarget, true);
        o.SetRotation(fRotationX, fRotationZ, true);
        o.SetDistance(fDistance, true);
        o.SetPerspective(true, true);
        oProject.SetCamera(o);
    }

    // Replaces the whole preview; an empty list leaves it empty.
    static void Show(const std::vector<std::shared_ptr<Kv::CGeometryInstance>>& apo)
    {
        Kv::CProject& o = Kv::CProject::oGlobal();
        o.ClearPreviewGeometry();
        o.UpdatePreviewGeometryNow();
        for (const auto& po : apo)
            o.AddPreviewGeometry(po);
        o.UpdatePreviewGeometryNow();
    }

    // The callbacks the app has run so far, and forgetting them.
    QStringList astrAppCalls()
    {
        // The wait comes before the lock because the recorder needs the same mutex to finish a
        // queued call.
        m_oApp.bWaitForQueue(5000);
        std::lock_guard oGuard(s_oCallsMutex);
        return s_astrAppCalls;
    }
    void ClearAppCalls()
    {
        // Calls already queued are recorded first and then dropped, so they can't turn up in the
        // list after the clearing.
        m_oApp.bWaitForQueue(5000);
        std::lock_guard oGuard(s_oCallsMutex);
        s_astrAppCalls.clear();
    }

    // Where a world point shows in the window (pixels, rounded).
    static QPoint ptScreen(const TY3Vector<float>& p)
    {
        const TY3Vector<float> s = Kv::CProject::oGlobal().oCamera().vecWorldToScreen(p);
        // Rounds to the nearest pixel, where a bare conversion would cut off the fraction: 99.6
        // gives 100, not 99.
        return QPoint(int(std::lround(s.x)), int(std::lround(s.y)));
    }

    Kv::CProject::SPrintingSetup m_oFormer;
    Kv::CCamera m_oFormerCamera;
    std::shared_ptr<Kv::CPrinterFamily> m_poFamily;
    // DisplayCallbacks is given this member's address, so TearDown has to reset the executor
    // before the fixture is destroyed.
    CSharpExecutor m_oApp;
    std::shared_ptr<Kv::CProjectDisplay> m_pxDisplay;
};

} // namespace DisplayInteractionTest
