// Links between nodes: the right-click gesture with real clicks and its log lines, the
// compatibility table of operand types, arrows on screen and their ends, generic types
// resolved through links.

#include "NodeEditorHarness.h"

#include "GeometryInstance/OperandQueries.h"
#include "Widgets/Arrow.h"


using namespace NodeTest;

namespace
{

class NodeConnections : public CNodeEditorTest
{
protected:
    void RightClick(const Kv::CNodeParameter& o) { Click(*o.m_poRow, Qt::RightButton); }
    std::vector<QString> astrLogSince(size_t nFrom) const
    {
        const std::vector<QString> astr = astrNodeSystemLog();
        return {astr.begin() + std::min(nFrom, astr.size()), astr.end()};
    }
};

} // namespace

TEST_F(NodeConnections, RightClickGestureLinksRefusesAndDisconnects)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    Kv::YNodeRecipeStep* poA = oEditor.poAddNode(QStringLiteral(NODE_FILTER));
    Kv::YNodeRecipeStep* poB = oEditor.poAddNode(QStringLiteral(NODE_FILTER));
    Kv::YNodeRecipeStep* poL = oEditor.poAddNode(QStringLiteral(NODE_LATTICE));
    poA->SetPosition(TYElementPoint(20, 40));
    poB->SetPosition(TYElementPoint(300, 200));
    poL->SetPosition(TYElementPoint(20, 400));
    Frame();
    const auto& oOutA = *poA->m_aOutputs[0];
    const auto& oInB = *poB->m_aInputs[0];
    struct SStep
    {
        const Kv::CNodeParameter* po;
        std::vector<QString> astrLog;
    };
    const SStep aSteps[] = {
        // A value row cannot be linked; nothing becomes pending.
        {poB->m_aInputs[2].get(), {"Only operand parameters can be connected."}},
        // Output, then a compatible input of another node: linked.
        {&oOutA, {"Selected first param. Type:density"}},
        {&oInB, {"Selected second param. Type:density"}},
        // A second gesture on the linked input disconnects it.
        {&oInB, {"Disconnected input parameter."}},
        // Input first, output second: the same link.
        {&oInB, {"Selected first param. Type:density"}},
        {&oOutA, {"Selected second param. Type:density"}},
        // Lattice output to a density input: refused.
        {poL->m_aOutputs[0].get(), {"Selected first param. Type:lattice"}},
        {poA->m_aInputs[0].get(),
         {"Selected second param. Type:density", "Parameters types density and lattice are incompatible."}},
        // Input and output of one node.
        {poB->m_aInputs[1].get(), {"Selected first param. Type:density"}},
        {poB->m_aOutputs[0].get(), {"Selected second param. Type:density", "A node can't be connected to itself."}},
        // Two inputs, two outputs.
        {poA->m_aInputs[1].get(), {"Selected first param. Type:density"}},
        {poB->m_aInputs[1].get(), {"Selected second param. Type:density", "Can't connect two input parameters."}},
        {&oOutA, {"Selected first param. Type:density"}},
        {poB->m_aOutputs[0].get(), {"Selected second param. Type:density", "Can't connect two output parameters."}},
    };
    // B misses its required base: its title is TOMATO until the link comes.
    EXPECT_GT(nTomatoTitlePixels(*poB), 20);
    for (size_t n = 0; n < std::size(aSteps); ++n)
    {
        SCOPED_TRACE(n);
        const size_t nBefore = astrNodeSystemLog().size();
        RightClick(*aSteps[n].po);
        EXPECT_EQ(astrLogSince(nBefore), aSteps[n].astrLog);
        if (n == 0)
        {
            EXPECT_EQ(oEditor.poPendingParameter(), nullptr);
        }
        if (n == 1)
        {
            EXPECT_EQ(oEditor.poPendingParameter(), &oOutA);
        }
        if (n == 2 || n == 5)
        {
            EXPECT_EQ(oInB.m_poSource, &oOutA);
            EXPECT_EQ(oOutA.m_lstTargets, (std::list<Kv::CNodeParameter*>{const_cast<Kv::CNodeParameter*>(&oInB)}));
            EXPECT_TRUE(oInB.m_poArrow);
            EXPECT_EQ(oEditor.poPendingParameter(), nullptr);
            EXPECT_EQ(nTomatoTitlePixels(*poB), 0);
        }
        if (n == 3)
        {
            EXPECT_EQ(oInB.m_poSource, nullptr);
            EXPECT_TRUE(oOutA.m_lstTargets.empty());
            EXPECT_FALSE(oInB.m_poArrow);
            EXPECT_GT(nTomatoTitlePixels(*poB), 20);
        }
    }
    // The refusals left the one link of step 5 alone, and nothing pending.
    EXPECT_EQ(oEditor.poPendingParameter(), nullptr);
    EXPECT_EQ(oInB.m_poSource, &oOutA);
    EXPECT_EQ(poA->m_aInputs[0]->m_poSource, nullptr);
    EXPECT_EQ(poB->m_aInputs[1]->m_poSource, nullptr);

    // On screen: the arrow runs from A's output connector across to B's input connector,
    // with its elbow half way, over the canvas and under the boxes.
    const QImage oImage = oFrame(QStringLiteral("node-editor-link"));
    const TYElementPoint ptStart = poA->m_ptPixel + poA->oOutputConnector(0);
    const TYElementPoint ptEnd = poB->m_ptPixel + poB->oInputConnector(0);
    EXPECT_EQ(oInB.m_poArrow->m_vecStart, ptStart);
    EXPECT_EQ(oInB.m_poArrow->m_vecEnd, ptEnd);
    const int xCanvas = 240;
    const int xElbow = xCanvas + (ptStart.x + ptEnd.x) / 2;
    const QColor clrCanvas = oImage.pixelColor(xCanvas + 5, 630);
    int nArrowPixels = 0;
    for (int y = ptStart.y + 4; y < ptEnd.y - 4; ++y)
        for (int dx = -2; dx <= 2; ++dx)
            if (oImage.pixelColor(xElbow + dx, y) != clrCanvas)
            {
                ++nArrowPixels;
                break;
            }
    EXPECT_GE(nArrowPixels, ptEnd.y - ptStart.y - 10);
    // A column between the boxes away from the elbow is all canvas.
    EXPECT_EQ(TestSupport::nCountPixels(oImage, QRect(xElbow + 40, ptStart.y + 4, 1, ptEnd.y - ptStart.y - 8), clrCanvas),
              ptEnd.y - ptStart.y - 8);
}

TEST_F(NodeConnections, OperandTypesLinkByTheCompatibilityTable)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    Kv::YNodeRecipeStep* poFrom = oEditor.poAddNode(QStringLiteral(NODE_TYPES));
    Kv::YNodeRecipeStep* poTo = oEditor.poAddNode(QStringLiteral(NODE_TYPES));
    ASSERT_TRUE(poFrom && poTo);
    // Rows: the input's type, columns: the output's type; the order of the test shaper:
    // density, geometry, assembly, lattice, pointcloud, operand, map.
    const char* const aszTypes[] = {"density", "geometry", "assembly", "lattice", "pointcloud", "operand", "map"};
    const bool abLinks[7][7] = {
        /* density    */ {1, 0, 0, 0, 0, 1, 0},
        /* geometry   */ {0, 1, 1, 1, 1, 0, 0},
        /* assembly   */ {0, 1, 1, 0, 0, 1, 0},
        /* lattice    */ {0, 1, 0, 1, 0, 1, 0},
        /* pointcloud */ {0, 1, 0, 0, 1, 1, 0},
        /* operand    */ {1, 1, 1, 1, 1, 1, 1},
        /* map        */ {0, 0, 0, 0, 0, 0, 1},
    };
    for (int i = 0; i < 7; ++i)
        for (int o = 0; o < 7; ++o)
        {
            SCOPED_TRACE(std::string(aszTypes[i]) + " <- " + aszTypes[o]);
            Kv::CNodeParameter& oInput = *poTo->m_aInputs[i];
            Kv::CNodeParameter& oOutput = *poFrom->m_aOutputs[o];
            ASSERT_EQ(oInput.strType(), QLatin1String(aszTypes[i]));
            ASSERT_EQ(oOutput.strType(), QLatin1String(aszTypes[o]));
            oEditor.ConnectParameters(&oInput, &oOutput);
            EXPECT_EQ(oInput.m_poSource == &oOutput, abLinks[i][o]);
            EXPECT_EQ(oInput.m_poSource == &oOutput, Kv::bAreOperandTypesCompatible(aszTypes[i], aszTypes[o]));
            if (oInput.m_poSource)
                oInput.Disconnect(*oEditor.poCanvas());
        }
}

TEST_F(NodeConnections, ArrowsFollowTheirNodesAndGenericTypesResolveThroughLinks)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    // One output feeding three inputs.
    oEditor.LoadRecipe(QStringLiteral("a = " NODE_FILTER "()[-200, -250];\n"
                                      "b = " NODE_FILTER "(a)[0, -250];\n"
                                      "c = " NODE_FILTER "(a, a)[0, 0];\n"));
    auto apo = apoNodes();
    ASSERT_EQ(apo.size(), 3u);
    EXPECT_EQ(apo[0]->m_aOutputs[0]->m_lstTargets.size(), 3u);
    apo[0]->MoveBy(TYElementPoint(7, 11));
    const TYElementPoint ptStart = apo[0]->m_ptPixel + apo[0]->oOutputConnector(0);
    for (auto* poTarget : apo[0]->m_aOutputs[0]->m_lstTargets)
    {
        ASSERT_TRUE(poTarget->m_poArrow);
        EXPECT_EQ(poTarget->m_poArrow->m_vecStart, ptStart);
        EXPECT_EQ(poTarget->m_poArrow->m_vecEnd, poTarget->m_poNode->m_ptPixel + poTarget->m_poNode->oInputConnector(poTarget->m_iIndex));
    }
    // Dragging a box with the mouse moves its arrow ends too.
    Frame();
    const QPoint ptFrom = ptCentre(*apo[2]->m_poHeader) - QPoint(40, 0);
    QTest::mousePress(poWindow(), Qt::LeftButton, {}, ptFrom);
    QTest::mouseMove(poWindow(), ptFrom + QPoint(15, 5));
    QTest::mouseMove(poWindow(), ptFrom + QPoint(30, 10));
    QTest::mouseRelease(poWindow(), Qt::LeftButton, {}, ptFrom + QPoint(30, 10));
    Frame();
    EXPECT_EQ(apo[2]->m_poNodeGrid->oRect().vecMin, apo[2]->m_ptPixel);
    EXPECT_EQ(apo[2]->m_aInputs[1]->m_poArrow->m_vecEnd, apo[2]->m_ptPixel + apo[2]->oInputConnector(1));
    EXPECT_EQ(apo[2]->m_ptCanvas, TYElementPoint(30, 10));

    // A chain of generic pass-throughs takes the type of what feeds it, up to depth 32.
    QString strChain = QStringLiteral("g0 = " NODE_FILTER "();\n");
    for (int n = 1; n <= 40; ++n)
        strChain += QStringLiteral("g%1 = " NODE_GENERIC "(g%2);\n").arg(n).arg(n - 1);
    oEditor.LoadRecipe(strChain);
    apo = apoNodes();
    ASSERT_EQ(apo.size(), 41u);
    EXPECT_EQ(apo[1]->strResolvedType(*apo[1]->m_aOutputs[0], 0), QStringLiteral("density"));
    EXPECT_EQ(apo[33]->strResolvedType(*apo[33]->m_aOutputs[0], 0), QStringLiteral("density"));
    EXPECT_EQ(apo[34]->strResolvedType(*apo[34]->m_aOutputs[0], 0), QStringLiteral("operand"));
    EXPECT_TRUE(apo[5]->bOutputsDensity());
}
