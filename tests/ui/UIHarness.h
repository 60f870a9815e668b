#pragma once

// What the UI tests share: a root element in a top-level window on the test display, a test
// element that fills its rect and records what reaches it, attribute lists, and a command
// executor that records the application's commands.

#include "Element.h"
#include "RootElement.h"
#include "Runtime/Command.h"
#include "Runtime/CommandExecutor.h"

#include "support/Screenshot.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QXmlStreamAttributes>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace UITest
{

inline QXmlStreamAttributes oAttributes(std::initializer_list<std::pair<const char*, const char*>> aPairs)
{
    QXmlStreamAttributes o;
    for (const auto& oPair : aPairs)
        o.append(QString::fromUtf8(oPair.first), QString::fromUtf8(oPair.second));
    return o;
}

inline QXmlStreamAttributes oBoxAt(const char* szLeft, const char* szTop, const char* szWidth, const char* szHeight)
{
    return oAttributes({{"left", szLeft}, {"top", szTop}, {"width", szWidth}, {"height", szHeight}});
}

// The neutral environment shipped with the program, as the display tests name it.
inline constexpr const char* szNeutralEnvironment =
    R"(<environment name="Neutral" diffuse="Environments/NeutralDiffuse.dds" specular="Environments/NeutralSpecular.dds"/>)";

inline TYColor<float> clrOf(const QColor& clr)
{
    return TYColor<float>(float(clr.redF()), float(clr.greenF()), float(clr.blueF()), float(clr.alphaF()));
}

struct SPointerEvent
{
    int iCode;
    TYElementPoint vecPoint;
    bool operator==(const SPointerEvent& o) const { return iCode == o.iCode && vecPoint == o.vecPoint; }
};

// Fills its rect with its colour and records what reaches it.
class CBox : public YElement
{
public:
    CBox(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YElement(poParent, oAttributes) {}

    void Paint(const TYElementRect& rect) override
    {
        ++m_nPaints;
        FillRect(this, rect, clrOf(m_clrFill));
        if (m_iFrame > 0)
            FrameRect(rect, clrOf(m_clrFrame), m_iFrame, m_iFrame, m_iFrame, m_iFrame);
    }
    void PaintShadow(const TYElementRect& rect) override
    {
        if (m_iShadow > 0)
            FillRect(this, oYRectMoved(rect, m_iShadow, m_iShadow), clrOf(m_clrShadow));
    }
    void PaintPopup(const TYElementRect& rect) override
    {
        FillRect(this, oYRect(rect.vecMin.x, rect.vecMax.y, rect.vecMax.x, rect.vecMax.y + 40), clrOf(m_clrPopup));
    }
    bool bHasOpenPopup() override { return m_bPopup; }
    bool bClipsOwnPainting() override { return m_bClips; }
    int iNaturalWidth() override { return m_iNaturalWidth; }
    int iNaturalHeight(const TYElementRect&) override { return m_iNaturalHeight; }
    bool bAcceptsFocus() override { return m_bFocusable; }
    void Tick(float) override { ++m_nTicks; }
    void OnShown() override { ++m_nShown; }
    void OnHidden() override { ++m_nHidden; }
    void SetOpacity(float f) override
    {
        ++m_nSetOpacity;
        YElement::SetOpacity(f);
    }
    void OnVariableChanged() override { m_aidChanged.push_back(std::this_thread::get_id()); }
    void ExecuteClassCommand(const YCommand& o) override { m_astrClassCommands.push_back(o.strCommand()); }
    bool bOnPointer(const SYPointerEvent& oEvent) override
    {
        m_aEvents.push_back({oEvent.eKind, oEvent.vecPoint});
        YElement::bOnPointer(oEvent);
        if (m_bCaptures && oEvent.eKind == ePointerLeftPress)
        {
            CapturePointer(this);
            return true;
        }
        if (m_bCaptures && oEvent.eKind == ePointerLeftRelease && oInput().poCaptured == this)
        {
            ReleasePointer();
            return true;
        }
        return m_bHandles && oEvent.eKind < ePointerHoverEnter;
    }
    bool bOnKeyEvent(bool bPressed, int iKey, Qt::KeyboardModifiers, const QString&) override
    {
        if (bPressed)
            m_aiKeys.push_back(iKey);
        return m_bTakesKeys;
    }

    std::vector<int> aCodes() const
    {
        std::vector<int> ai;
        for (const SPointerEvent& o : m_aEvents)
            ai.push_back(o.iCode);
        return ai;
    }

    QColor m_clrFill = Qt::red;
    QColor m_clrFrame = Qt::white;
    QColor m_clrShadow = Qt::gray;
    QColor m_clrPopup = Qt::yellow;
    int m_iFrame = 0;
    int m_iShadow = 0;
    bool m_bPopup = false;
    bool m_bClips = true;
    bool m_bFocusable = false;
    bool m_bCaptures = false;
    bool m_bHandles = false;
    bool m_bTakesKeys = false;
    int m_iNaturalWidth = 0;
    int m_iNaturalHeight = 0;
    int m_nPaints = 0;
    int m_nTicks = 0;
    int m_nShown = 0;
    int m_nHidden = 0;
    int m_nSetOpacity = 0;
    std::vector<std::thread::id> m_aidChanged;
    std::vector<QString> m_astrClassCommands;
    std::vector<SPointerEvent> m_aEvents;
    std::vector<int> m_aiKeys;
};

// Builds an element of class T under the parent as the UI XML factories do, and adds it.
template <typename T = CBox>
std::shared_ptr<T> poAdd(YElement& oParent, const QXmlStreamAttributes& oAttributes, const QColor& clr = Qt::red)
{
    auto po = std::make_shared<T>(&oParent, oAttributes);
    po->SetStoredAttributes(oAttributes);
    po->ParseCommonAttributes(oAttributes);
    if constexpr (std::is_base_of_v<CBox, T>)
        po->m_clrFill = clr;
    oParent.AddChild(po);
    return po;
}

class CRecordingExecutor : public IYCommandExecutor
{
public:
    void ExecuteCommand(const YCommand& oCommand, const YEnvironment*) override
    {
        m_astrCommands.push_back(oCommand.strReceiver() + QLatin1Char('.') + oCommand.strCommand());
    }
    std::vector<QString> m_astrCommands;
};

// A root element in a top-level window of the given size, shown and exposed, at the UI
// scale given (through PLEXA_UI_SCALE, which the root reads at every resize).
class CRootTest : public testing::Test
{
protected:
    void TearDown() override
    {
        m_pxRoot.reset();
        qunsetenv("PLEXA_UI_SCALE");
    }

    YRootElement& oMakeRoot(int iWidth, int iHeight, const char* szScale = "1")
    {
        qputenv("PLEXA_UI_SCALE", szScale);
        m_pxRoot = std::make_shared<YRootElement>(&m_pxRoot, nullptr, &m_oExecutor);
        m_pxRoot->resize(iWidth, iHeight);
        m_pxRoot->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pxRoot.get()));
        // The first frame: the context exists and the tree is laid out.
        m_pxRoot->grabFramebuffer();
        // Qt drops a move to where the pointer already is; the last case may have left it
        // where this case moves first. A corner of the empty window is nobody's.
        QTest::mouseMove(m_pxRoot->windowHandle(), QPoint(iWidth - 1, iHeight - 1));
        return *m_pxRoot;
    }

    // The next frame as the widget paints it, kept as build/test-artifacts/ui/<name>.png.
    QImage oFrame(const QString& strName)
    {
        const QImage oImage = m_pxRoot->grabFramebuffer();
        TestSupport::strSaveArtifact(oImage, QStringLiteral("ui"), strName);
        return oImage;
    }

    QWindow* poWindow() { return m_pxRoot->windowHandle(); }

    CRecordingExecutor m_oExecutor;
    std::shared_ptr<YRootElement> m_pxRoot;
};

} // namespace UITest
