// The node editor in an app that defines no styles, colours or fonts of its own: the engine's
// UI defaults give every element the editor and the generated parameter panels name, so the
// settings panel of a real shaper shows its labels, sliders, combo boxes, switches and fields
// where the layout puts them; and "Auto Layout" brings a recipe wider than the canvas into view.

#include "NodeEditorHarness.h"

#include "AssetManager.h"
#include "Runtime/Broadcaster.h"
#include "Widgets/Button.h"
#include "Widgets/ComboBox.h"
#include "Widgets/EditBox.h"
#include "Widgets/Label.h"
#include "Widgets/Slider.h"

#include "support/FileBytes.h"

#include <QTemporaryDir>

using namespace NodeTest;

namespace
{

// Every text the global variable "Warning" is given while it lives.
class CWarningRecorder : public IYReceiver
{
public:
    CWarningRecorder() : m_poWarning(YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true))
    {
        m_poWarning->AddReceiver(this);
    }
    ~CWarningRecorder() override { m_poWarning->RemoveReceiver(this); }
    void ReceiveMessage(YBroadcaster::EMessage, YBroadcaster*) override
    {
        m_astr << m_poWarning->strValue(0);
    }
    QStringList m_astr;

private:
    std::shared_ptr<YVariable> m_poWarning;
};

// The three elements of the editor, plain colours and nothing else.
constexpr const char* szBareEditorUI = R"(<UI>
  <Panel name="ShaperPanel" left="0" top="0" width="240" height="640" background="#222428"/>
  <Panel name="Canvas" left="240" top="0" width="480" height="640" background="#5a5e66"/>
  <Panel name="SettingsParent" left="720" top="0" width="280" height="640" background="#222428"/>
</UI>)";

constexpr int iSettingsLeft = 720;
const QColor clrSettingsBackground(0x22, 0x24, 0x28);

class NodePanelDefaults : public CNodeEditorTest
{
protected:
    void SetUp() override
    {
        CNodeEditorTest::SetUp();
        ASSERT_TRUE(m_oApp.isValid());
        ASSERT_TRUE(TestSupport::bWriteFile(m_oApp.filePath("UI.xml"), szBareEditorUI));
        YAssetManager::oGetInstance().SetAssetFolder(m_oApp.path());
    }

    Kv::CNodeSystem& oMakeBareEditor()
    {
        YRootElement& oRoot = oMakeRoot(1000, 640);
        oRoot.LoadUIFile(QStringLiteral("UI.xml"), 0);
        oRoot.OnCreated();
        return oMakeEditorOn(oRoot);
    }

    static QRect oScreenRect(const YElement& o)
    {
        const TYElementRect r =
            o.LocalToAbsoluteRect(oYRect(0, 0, iYRectWidth(o.oRect()), iYRectHeight(o.oRect())));
        return QRect(r.vecMin.x, r.vecMin.y, iYRectWidth(r), iYRectHeight(r));
    }
    // Pixels of the rectangle that differ from the settings panel's background.
    static int nDrawn(const QImage& oImage, const QRect& oRect)
    {
        int n = 0;
        for (int y = std::max(0, oRect.top()); y <= std::min(oImage.height() - 1, oRect.bottom()); ++y)
            for (int x = std::max(0, oRect.left()); x <= std::min(oImage.width() - 1, oRect.right()); ++x)
            {
                const QColor c = oImage.pixelColor(x, y);
                n += std::abs(c.red() - clrSettingsBackground.red()) +
                         std::abs(c.green() - clrSettingsBackground.green()) +
                         std::abs(c.blue() - clrSettingsBackground.blue()) >
                     24;
            }
        return n;
    }
    template <typename T> static void Collect(YElement& o, std::vector<T*>& apo)
    {
        if (auto* p = dynamic_cast<T*>(&o))
            apo.push_back(p);
        for (const auto& po : o.apoChildren())
            Collect(*po, apo);
    }

    QTemporaryDir m_oApp;
};

} // namespace

TEST_F(NodePanelDefaults, SettingsOfRealShapersShowEveryEditor)
{
    CWarningRecorder oWarnings;
    Kv::CNodeSystem& oEditor = oMakeBareEditor();
    // Stacked so that every title stays clear of the nodes drawn over it.
    oEditor.LoadRecipe(QStringLiteral("bunny = OpenModelFile(\"bunny-closed.stl\")[-230, -300];\n"
                                      "part = SetScale(bunny, vector(1000,1000,1000))[-220, -252];\n"
                                      "upright = Rotate(part, vector(90,0,0), false)[-210, -204];\n"
                                      "solid = Voxelize(upright)[-200, -156];\n"
                                      "skin = Shell(solid, inside, 2)[-190, -108];\n"
                                      "gyroid = PeriodicPattern(solid, pattern(Gyroid, 12, 1))[-180, -60];\n"
                                      "turned = Rotate90Degrees(gyroid, 1, 0, 0)[-170, -12];\n"
                                      "both = Boolean(skin, turned, union)[-160, 36];\n"
                                      "smooth = Smoothen(both, 0.5)[-150, 84];\n"));
    ASSERT_EQ(oEditor.lstNodes().size(), 9u);
    Frame();
    struct SSeen
    {
        int nSliders = 0, nCombos = 0, nFields = 0, nTexts = 0, nButtons = 0;
    } oSeen;
    for (Kv::YNodeRecipeStep* poNode : oEditor.lstNodes())
    {
        Click(*poNode->m_poHeader->poFindDescendant(QStringLiteral("NodeTitleLabel")));
        ASSERT_EQ(oEditor.poSelectedNode(), poNode);
        const QImage oImage = oFrame(QStringLiteral("node-panel-defaults-%1").arg(poNode->strTitle()));
        YElement& oPanel = *oEditor.poShownSettings();
        // Each editor lies inside the settings parent, has a size, and shows something.
        const auto fnCheck = [&](YElement& o, const char* szKind, int iMinPixels)
        {
            const QRect r = oScreenRect(o);
            const std::string strWhere = poNode->strTitle().toStdString() + " " + szKind + " " +
                                         o.strName().toStdString() + " at " + std::to_string(r.x()) + "," +
                                         std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                                         std::to_string(r.height());
            EXPECT_GE(r.left(), iSettingsLeft) << strWhere;
            EXPECT_LE(r.right(), 1000) << strWhere;
            EXPECT_GT(r.width(), 8) << strWhere;
            EXPECT_GT(r.height(), 8) << strWhere;
            EXPECT_GE(nDrawn(oImage, r), iMinPixels) << strWhere;
        };
        std::vector<YSlider*> apoSliders;
        Collect(oPanel, apoSliders);
        for (YSlider* po : apoSliders)
            fnCheck(*po, "slider", 60);
        std::vector<YComboBox*> apoCombos;
        Collect(oPanel, apoCombos);
        for (YComboBox* po : apoCombos)
            fnCheck(*po, "combo box", iYRectWidth(po->oRect()) * 10);
        std::vector<YEditBox*> apoFields;
        Collect(oPanel, apoFields);
        for (YEditBox* po : apoFields)
            fnCheck(*po, "edit box", iYRectWidth(po->oRect()) * 10);
        std::vector<YLabel*> apoTexts;
        Collect(oPanel, apoTexts);
        for (YLabel* po : apoTexts)
        {
            if (po->strLabelText().isEmpty())
                continue;
            // A label without a size (the switch's) writes its text from its anchor.
            const QRect r = oScreenRect(*po);
            if (r.height() < 8)
                EXPECT_GE(nDrawn(oImage, QRect(r.left(), r.top() - 8, 40, 16)), 10)
                    << po->strName().toStdString();
            else
                fnCheck(*po, "text", 10);
        }
        std::vector<YButton*> apoButtons;
        Collect(oPanel, apoButtons);
        for (YButton* po : apoButtons)
            if (po->bAbsVisible())
                fnCheck(*po, "button", 20);
        oSeen.nSliders += int(apoSliders.size());
        oSeen.nCombos += int(apoCombos.size());
        oSeen.nFields += int(apoFields.size());
        oSeen.nTexts += int(apoTexts.size());
        oSeen.nButtons += int(apoButtons.size());
    }
    // The recipe's panels hold every kind of editor.
    EXPECT_GT(oSeen.nSliders, 3);
    EXPECT_GT(oSeen.nCombos, 3);
    EXPECT_GT(oSeen.nFields, 3);
    EXPECT_GT(oSeen.nTexts, 8);
    EXPECT_GT(oSeen.nButtons, 1);
    // Every style, colour set, image set and font the editor and the panels name was found.
    for (const QString& str : oWarnings.m_astr)
        EXPECT_TRUE(str.isEmpty()) << str.toStdString();
}

TEST_F(NodePanelDefaults, AutoLayoutBringsTheRecipeIntoView)
{
    Kv::CNodeSystem& oEditor = oMakeBareEditor();
    Frame();
    const QRect oCanvas = oScreenRect(*oEditor.poCanvas());
    const auto nInView = [&]
    {
        int n = 0;
        for (Kv::YNodeRecipeStep* po : oEditor.lstNodes())
            n += oCanvas.contains(oScreenRect(*po->m_poNodeGrid));
        return n;
    };
    // Two nodes stored below and right of the canvas: laid out where they fit, at the zoom
    // they fit at.
    oEditor.LoadRecipe(
        QStringLiteral("solid = Voxelize()[300, 400];\nskin = Shell(solid, inside, 2)[600, 400];\n"));
    Frame();
    EXPECT_EQ(nInView(), 0);
    Click(*oEditor.poAutoLayoutButton());
    EXPECT_EQ(nInView(), 2);
    EXPECT_EQ(oEditor.iZoomPercent(), 100);

    // A chain of five, mostly off the canvas and too wide for it at full size: zoomed out
    // until it fits.
    oEditor.LoadRecipe(QStringLiteral("solid = Voxelize()[300, 200];\n"
                                      "skin = Shell(solid, inside, 2)[600, 200];\n"
                                      "smooth = Smoothen(skin, 0.5)[900, 200];\n"
                                      "grown = Offset(smooth, 1)[1200, 200];\n"
                                      "again = Smoothen(grown, 0.5)[1500, 200];\n"));
    ASSERT_EQ(oEditor.lstNodes().size(), 5u);
    Frame();
    EXPECT_LT(nInView(), 2);
    Click(*oEditor.poAutoLayoutButton());
    oFrame(QStringLiteral("node-editor-auto-layout"));
    EXPECT_EQ(nInView(), 5);
    const int iZoom = oEditor.iZoomPercent();
    EXPECT_LT(iZoom, 100);
    // Columns left to right by dependency.
    int iLastRight = oCanvas.left();
    for (Kv::YNodeRecipeStep* po : oEditor.lstNodes())
    {
        const QRect r = oScreenRect(*po->m_poNodeGrid);
        EXPECT_GE(r.left(), iLastRight) << po->strTitle().toStdString();
        iLastRight = r.right();
    }
    // Once more: the zoom it chose fits already.
    Click(*oEditor.poAutoLayoutButton());
    EXPECT_EQ(oEditor.iZoomPercent(), iZoom);
    EXPECT_EQ(nInView(), 5);
}
