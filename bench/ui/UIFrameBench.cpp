// One frame of a user interface of 500 panels, laid out and painted by the element tree,
// against a plain loop that draws the same 500 quads with immediate-mode OpenGL in the same
// context. The ratio is the tree's overhead per frame: position resolution, the layout pass,
// one clip push and pop per element and the state changes of the fill primitive.
//
//     scripts/run-on-virtual-display build/bin/bench_ui

#include "Element.h"
#include "RootElement.h"

#include <QApplication>
#include <QXmlStreamAttributes>

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <memory>
#include <vector>

namespace
{

constexpr int nPanels = 500;
constexpr int nColumns = 25;
constexpr int iPanelWidth = 30;
constexpr int iPanelHeight = 20;
constexpr int iStepX = 32;
constexpr int iStepY = 24;
constexpr int iWindowWidth = nColumns * iStepX;
constexpr int iWindowHeight = (nPanels / nColumns) * iStepY;

TYColor<float> clrPanel(int i)
{
    return TYColor<float>(float(i % 7) / 7.0f, float(i % 5) / 5.0f, float(i % 3) / 3.0f, 1.0f);
}

class CPanel : public YElement
{
public:
    CPanel(YElement* poParent, const QXmlStreamAttributes& oAttributes, int iIndex)
        : YElement(poParent, oAttributes), m_clr(clrPanel(iIndex))
    {
    }
    void Paint(const TYElementRect& rect) override { FillRect(this, rect, m_clr); }

private:
    TYColor<float> m_clr;
};

struct SRoot
{
    std::shared_ptr<YRootElement> px;

    SRoot()
    {
        px = std::make_shared<YRootElement>(&px, nullptr, nullptr);
        px->resize(iWindowWidth, iWindowHeight);
        px->show();
        QApplication::processEvents();
        px->grabFramebuffer();
    }
    ~SRoot() { px.reset(); }
};

void BM_ElementTreeFrame(benchmark::State& oState)
{
    SRoot oRoot;
    YRootElement& oTree = *oRoot.px;
    for (int i = 0; i < nPanels; ++i)
    {
        QXmlStreamAttributes oAttributes;
        oAttributes.append(QStringLiteral("left"), QString::number((i % nColumns) * iStepX));
        oAttributes.append(QStringLiteral("top"), QString::number((i / nColumns) * iStepY));
        oAttributes.append(QStringLiteral("width"), QString::number(iPanelWidth));
        oAttributes.append(QStringLiteral("height"), QString::number(iPanelHeight));
        auto po = std::make_shared<CPanel>(&oTree, oAttributes, i);
        po->ParseCommonAttributes(oAttributes);
        oTree.AddChild(po);
    }
    // The frame a repaint gives, less the widget's own composition: layout, then the tree.
    oTree.grabFramebuffer();
    oTree.makeCurrent();
    for (auto _ : oState)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        oTree.Layout(oTree.oLayoutRect());
        oTree.PaintTree();
        glFinish();
    }
    oTree.doneCurrent();
    oState.SetItemsProcessed(oState.iterations() * nPanels);
}

void BM_PlainQuadsFrame(benchmark::State& oState)
{
    SRoot oRoot;
    oRoot.px->makeCurrent();
    for (auto _ : oState)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < nPanels; ++i)
        {
            const int x = (i % nColumns) * iStepX;
            const int y = (i / nColumns) * iStepY;
            const TYColor<float> clr = clrPanel(i);
            glColor4f(clr.r, clr.g, clr.b, clr.a);
            glBegin(GL_QUADS);
            glVertex2i(x, y);
            glVertex2i(x + iPanelWidth, y);
            glVertex2i(x + iPanelWidth, y + iPanelHeight);
            glVertex2i(x, y + iPanelHeight);
            glEnd();
        }
        glFinish();
    }
    oRoot.px->doneCurrent();
    oState.SetItemsProcessed(oState.iterations() * nPanels);
}

BENCHMARK(BM_ElementTreeFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainQuadsFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication oApp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
