#pragma once

// What the node editor tests share: the names of the test shapers (NodeEditorShapers.cpp),
// the editor built on the three elements of the fixture file in a root in a window, the
// "NodeSystem" log lines, and pointer helpers.

#include "NodeEditor/NodeParameter.h"
#include "NodeEditor/NodeRecipeStep.h"
#include "NodeEditor/NodeSystem.h"
#include "Runtime/LogFile.h"
#include "WidgetFileTest.h"
#include "support/Screenshot.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

#define NODE_FILTER "AaaNodeFilter"
#define NODE_LATTICE "AaaNodeLattice"
#define NODE_EXPORT "AaaNodeExport"
#define NODE_TYPES "AaaNodeTypes"
#define NODE_GENERIC "AaaNodeGeneric"
// 40 characters.
#define NODE_LONG_TITLE "AaaNodeLongTitleXXXXXXXXXXXXXXXXXXXXXXXX"
#define NODE_MEASURE "AaaNodeMeasure"
#define NODE_CUSTOM "AaaNodeCustom"
#define NODE_CUSTOM_PATTERN "AaaNodeCustomPattern"
#define NODE_EVIL "x' onClick='CSharp.Evil()"

namespace NodeTest
{

inline std::vector<QString>& astrLogLines()
{
    static std::vector<QString> s_astr;
    return s_astr;
}

inline void CollectLogLine(const char* szLine)
{
    astrLogLines().push_back(QString::fromUtf8(szLine));
}

// The messages logged under "NodeSystem", without time and category.
inline std::vector<QString> astrNodeSystemLog()
{
    std::vector<QString> astr;
    for (const QString& str : astrLogLines())
    {
        const int n = str.indexOf(QLatin1String("[NodeSystem  ] "));
        if (n >= 0)
            astr.push_back(str.mid(n + 15).trimmed());
    }
    return astr;
}

class CNodeEditorTest : public UITest::CWidgetFileTest
{
protected:
    CNodeEditorTest() : CWidgetFileTest({}) {}

    void SetUp() override
    {
        CWidgetFileTest::SetUp();
        astrLogLines().clear();
        YLogFile::poGlobal()->SetCallback(&CollectLogLine);
    }
    void TearDown() override
    {
        m_poEditor.reset();
        QCoreApplication::processEvents();
        YLogFile::poGlobal()->SetCallback(nullptr);
        CWidgetFileTest::TearDown();
    }

    Kv::CNodeSystem& oMakeEditor()
    {
        YRootElement& oRoot = oMakeRoot(1000, 640);
        oRoot.LoadUIFile(QStringLiteral("ui/nodeeditor/NodeEditor.xml"), 0);
        oRoot.OnCreated();
        return oMakeEditorOn(oRoot);
    }
    // The editor on the root's elements ShaperPanel, Canvas and SettingsParent.
    Kv::CNodeSystem& oMakeEditorOn(YRootElement& oRoot)
    {
        m_pxRoot->grabFramebuffer();
        auto fnShared = [&oRoot](const char* sz) { return oRoot.poFindByPath(QString::fromLatin1(sz))->poSelf(); };
        m_poEditor = std::make_unique<Kv::CNodeSystem>(fnShared("ShaperPanel"), fnShared("Canvas"),
                                                       fnShared("SettingsParent"));
        m_pxRoot->grabFramebuffer();
        return *m_poEditor;
    }

    // Lays the tree out and paints it.
    void Frame() { m_pxRoot->grabFramebuffer(); }

    static QPoint ptCentre(const YElement& o)
    {
        const TYElementRect r =
            o.LocalToAbsoluteRect(oYRect(0, 0, iYRectWidth(o.oRect()), iYRectHeight(o.oRect())));
        return QPoint((r.vecMin.x + r.vecMax.x) / 2, (r.vecMin.y + r.vecMax.y) / 2);
    }
    void Click(const YElement& o, Qt::MouseButton eButton = Qt::LeftButton)
    {
        Frame();
        QTest::mouseClick(poWindow(), eButton, {}, ptCentre(o));
        QCoreApplication::processEvents();
    }
    // Pixels of the node's title drawn in the missing-input colour TOMATO (antialiased edges
    // allowed), read from the screen.
    int nTomatoTitlePixels(const Kv::YNodeRecipeStep& oNode)
    {
        const QImage oImage = m_pxRoot->grabFramebuffer();
        const YElement* poTitle = oNode.m_poHeader->poFindDescendant(QStringLiteral("NodeTitleLabel"));
        const TYElementRect r = poTitle->LocalToAbsoluteRect(
            oYRect(0, 0, iYRectWidth(poTitle->oRect()), iYRectHeight(poTitle->oRect())));
        return TestSupport::nCountPixels(oImage, QRect(r.vecMin.x, r.vecMin.y, iYRectWidth(r), iYRectHeight(r)),
                                         QColor(0xff, 0x63, 0x47), 24);
    }
    // The box's rect in canvas coordinates as laid out.
    static TYElementRect rectOf(const YElement& o) { return o.oRect(); }

    std::vector<Kv::YNodeRecipeStep*> apoNodes() const
    {
        return {m_poEditor->lstNodes().begin(), m_poEditor->lstNodes().end()};
    }

    std::unique_ptr<Kv::CNodeSystem> m_poEditor;
};

} // namespace NodeTest
