// Automatic layout of the node editor: columns by dependency depth, rows near the nodes
// that feed them, spacing by the zoom.

#include "NodeEditor/NodeRecipeStep.h"
#include "NodeEditor/NodeSystem.h"
#include "NodeEditor/NodeTexts.h"

#include <algorithm>
#include <map>

namespace Kv
{

void CNodeSystem::AutoLayout()
{
    if (m_lstNodes.empty())
        return;
    // Starting from 0 lets a node move back to the left when links were removed since the last
    // layout.
    for (YNodeRecipeStep* po : m_lstNodes)
        po->m_iColumn = 0;
    // Nodes on a cycle raise each other's columns on every pass: the pass limit ends that.
    for (int nPass = 0; nPass < 256; ++nPass)
    {
        bool bChanged = false;
        for (YNodeRecipeStep* po : m_lstNodes)
        {
            // A node stands one column right of its furthest source, or in column 1 without
            // sources. If A feeds B and C, and B feeds C, they get 1, 2 and 3, whatever the list's
            // order; a bad order only takes more passes.
            int c = 1;
            for (YNodeRecipeStep* poSource : po->aSourceNodes())
                c = std::max(c, poSource->m_iColumn + 1);
            if (c != po->m_iColumn)
            {
                po->m_iColumn = c;
                bChanged = true;
            }
        }
        if (!bChanged)
            break;
    }
    // The map is walked in rising column order, so sources further left have their ranks before
    // the nodes they feed are sorted.
    std::map<int, std::vector<YNodeRecipeStep*>> mapColumns;
    for (YNodeRecipeStep* po : m_lstNodes)
        mapColumns[po->m_iColumn].push_back(po);
    std::map<YNodeRecipeStep*, float> mapRanks;
    for (auto& [iColumn, apoColumn] : mapColumns)
    {
        std::map<YNodeRecipeStep*, float> mapKeys;
        for (YNodeRecipeStep* po : apoColumn)
        {
            float fSum = 0;
            int n = 0;
            for (YNodeRecipeStep* poSource : po->aSourceNodes())
            {
                const auto it = mapRanks.find(poSource);
                // On a cycle a source may stand in this column or a later one and have no rank
                // yet; it is left out of the average.
                if (it == mapRanks.end())
                    continue;
                fSum += it->second;
                ++n;
            }
            // Sources in rows 1 and 4 give 2.5, which sorts below a node fed from row 2. Nodes
            // without ranked sources get 0 and go to the top.
            mapKeys[po] = n > 0 ? fSum / float(n) : 0.0f;
        }
        // Stable, so nodes with equal keys keep their order in m_lstNodes.
        std::stable_sort(apoColumn.begin(), apoColumn.end(),
                         [&mapKeys](YNodeRecipeStep* a, YNodeRecipeStep* b) { return mapKeys[a] < mapKeys[b]; });
        for (size_t k = 0; k < apoColumn.size(); ++k)
        {
            apoColumn[k]->m_iRow = int(k + 1);
            mapRanks[apoColumn[k]] = float(k + 1);
        }
    }
    const double z = fZoomScale();
    const int nMargin = iZoomedPixels(24 * z);
    const int nGapV = iZoomedPixels(16 * z);
    const int nGapH = m_lstNodes.front()->nColumnGap();
    int x = nMargin;
    for (const auto& [iColumn, apoColumn] : mapColumns)
    {
        // The widest node sets the column's width, so boxes in the next column cannot overlap it.
        int nWidest = 0;
        for (YNodeRecipeStep* po : apoColumn)
            nWidest = std::max(nWidest, po->nScaledWidth());
        int y = nMargin;
        for (YNodeRecipeStep* po : apoColumn)
        {
            po->SetPosition(TYElementPoint(x, y));
            y += po->nHeight() + nGapV;
        }
        x += nWidest + nGapH;
    }
}

void CNodeSystem::AutoLayoutInView()
{
    AutoLayout();
    const TYElementPoint oSize = oCanvasSize();
    if (m_lstNodes.empty() || oSize.x <= 0 || oSize.y <= 0)
        return;
    // The layout's margin on every side of the canvas.
    const auto bFits = [&]
    {
        const int nMargin = iZoomedPixels(24 * fZoomScale());
        for (const YNodeRecipeStep* po : m_lstNodes)
            if (po->m_ptPixel.x + po->nScaledWidth() + nMargin > oSize.x ||
                po->m_ptPixel.y + po->nHeight() + nMargin > oSize.y)
                return false;
        return true;
    };
    // Zooms out only, never in. From 100 with a step of 25 it tries 75, 50 and 40, then stops even
    // if the nodes still do not fit. Sizes change with the zoom, so each step needs a new layout
    // before the next test.
    while (!bFits() && m_iZoomPercent > 40)
    {
        m_iZoomPercent = std::max(40, m_iZoomPercent - m_iZoomStep);
        ApplyZoom();
        AutoLayout();
    }
    UpdateZoomButtons();
}

} // namespace Kv
