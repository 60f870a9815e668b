#pragma once

// Dynamic bounding-volume hierarchy over boxes (or rectangles) with a payload per leaf.
// Filled by insertion only and kept balanced by rotations; leaves are never moved or
// removed, so node indices stay valid for the tree's lifetime. Nodes live in one array,
// addressed by 32-bit indices; the free list is threaded through the parent field and the
// array doubles when it runs out. One thread at a time; concurrent queries only while no
// insertion runs.

#include "Math/AABBCalculator.h"
#include "Math/VectorGeometry.h"

#include <algorithm>
#include <vector>

template <typename TScalar, typename TPayload, typename TVector, typename TBox, typename TCalculator>
class TYAABBTree
{
public:
    static constexpr unsigned int nNull = 0xFFFFFFFFu;

    class CNode
    {
    public:
        // For a free node: the next free node.
        unsigned int nParent = 0;
        unsigned int nChild1 = 0;
        unsigned int nChild2 = 0;
        TPayload oPayload{};
        // 0 for a leaf, 1 + the larger child height for an internal node, -1 when free.
        int iHeight = 0;
        // A leaf's own box; for an internal node the union of its children's.
        TBox oBox;

        bool bIsLeaf() const { return iHeight == 0; }
    };

    TYAABBTree() { Reserve(8); }

    // Grows the array to at least that many nodes and puts the new ones on the free list.
    void Reserve(unsigned int nCount)
    {
        const unsigned int nOld = unsigned(m_aNodes.size());
        if (nOld >= nCount)
            return;
        m_aNodes.resize(nCount, CNode{});
        for (unsigned int i = nOld; i < nCount; ++i)
        {
            m_aNodes[i].nParent = i + 1 < nCount ? i + 1 : nNull;
            m_aNodes[i].iHeight = -1;
        }
        if (m_nFreeHead == nNull)
        {
            m_nFreeHead = nOld;
            return;
        }
        unsigned int nTail;
        if (nOld > 0 && m_aNodes[nOld - 1].iHeight == -1 && m_aNodes[nOld - 1].nParent == nNull)
            nTail = nOld - 1;
        else
            for (nTail = m_nFreeHead; m_aNodes[nTail].nParent != nNull; nTail = m_aNodes[nTail].nParent)
            {
            }
        m_aNodes[nTail].nParent = nOld;
    }

    // Inserts a leaf and returns its node index.
    unsigned int nInsert(const TBox& oBox, const TPayload& oPayload)
    {
        ++m_nLeafCount;
        const unsigned int nLeaf = nTakeNode();
        CNode& oLeaf = m_aNodes[nLeaf];
        oLeaf.oBox = oBox;
        oLeaf.oPayload = oPayload;
        oLeaf.iHeight = 0;
        oLeaf.nParent = nNull;
        oLeaf.nChild1 = oLeaf.nChild2 = nNull;
        if (m_nRoot == nNull)
        {
            m_nRoot = nLeaf;
            return nLeaf;
        }

        // The sibling: descend while a child is cheaper than pairing with the node itself.
        unsigned int nSibling = m_nRoot;
        while (!m_aNodes[nSibling].bIsLeaf())
        {
            const CNode& oNode = m_aNodes[nSibling];
            const TScalar rCombined = TCalculator::rMeasure(oUnion(oNode.oBox, oBox));
            const TScalar rCost = 2 * rCombined;
            const TScalar rInheritance = 2 * (rCombined - TCalculator::rMeasure(oNode.oBox));
            auto rChildCost = [&](unsigned int nChild)
            {
                const CNode& oChild = m_aNodes[nChild];
                TScalar r = TCalculator::rMeasure(oUnion(oChild.oBox, oBox)) + rInheritance;
                if (!oChild.bIsLeaf())
                    r -= TCalculator::rMeasure(oChild.oBox);
                return r;
            };
            const TScalar rCost1 = rChildCost(oNode.nChild1);
            const TScalar rCost2 = rChildCost(oNode.nChild2);
            if (rCost < rCost1 && rCost < rCost2)
                break;
            nSibling = rCost1 < rCost2 ? oNode.nChild1 : oNode.nChild2;
        }

        const unsigned int nNewParent = nTakeNode();
        const unsigned int nOldParent = m_aNodes[nSibling].nParent;
        CNode& oNewParent = m_aNodes[nNewParent];
        oNewParent.nParent = nOldParent;
        oNewParent.iHeight = m_aNodes[nSibling].iHeight + 1;
        oNewParent.oBox = oUnion(m_aNodes[nSibling].oBox, oBox);
        oNewParent.nChild1 = nSibling;
        oNewParent.nChild2 = nLeaf;
        m_aNodes[nSibling].nParent = nNewParent;
        m_aNodes[nLeaf].nParent = nNewParent;
        if (nOldParent == nNull)
            m_nRoot = nNewParent;
        else
            ReplaceChild(nOldParent, nSibling, nNewParent);

        for (unsigned int nNode = m_aNodes[nLeaf].nParent; nNode != nNull; nNode = m_aNodes[nNode].nParent)
        {
            nNode = nBalanceSubTreeAtNode(nNode);
            CNode& oNode = m_aNodes[nNode];
            oNode.iHeight = 1 + std::max(m_aNodes[oNode.nChild1].iHeight, m_aNodes[oNode.nChild2].iHeight);
            oNode.oBox = oUnion(m_aNodes[oNode.nChild1].oBox, m_aNodes[oNode.nChild2].oBox);
        }
        return nLeaf;
    }

    // Calls fnCallback(box, payload) for every leaf that may hold the object nearest to the
    // point, until it returns false. The bound (a squared distance) only shrinks: each visited
    // box holds an object, which lies no farther than the box's farthest corner.
    template <typename TCallback>
    void NearestLeafQuery(const TVector& vecPoint, TCallback&& fnCallback, TScalar rBound) const
    {
        std::vector<unsigned int> anStack;
        anStack.reserve(64);
        anStack.push_back(m_nRoot);
        while (!anStack.empty())
        {
            const unsigned int nNode = anStack.back();
            anStack.pop_back();
            if (nNode == nNull)
                continue;
            const CNode& oNode = m_aNodes[nNode];
            TScalar rNewBound;
            if (oNode.oBox.bContains(vecPoint))
            {
                rNewBound = rLengthSqr(oNode.oBox.vecMax - oNode.oBox.vecMin);
            }
            else
            {
                TVector vecClosest = vecPoint, vecFarthest = vecPoint;
                YClosestPointInBoxN<TCalculator::nDimensions>(vecPoint, oNode.oBox, &vecClosest,
                                                              &vecFarthest);
                if (rBound < rLengthSqr(vecClosest - vecPoint))
                    continue;
                rNewBound = rLengthSqr(vecFarthest - vecPoint);
            }
            if (oNode.bIsLeaf())
            {
                if (!fnCallback(oNode.oBox, oNode.oPayload))
                    return;
            }
            else
            {
                anStack.push_back(oNode.nChild1);
                anStack.push_back(oNode.nChild2);
            }
            rBound = std::min(rBound, rNewBound);
        }
    }

    // Read access for callers that walk the tree themselves.
    unsigned int nRoot() const { return m_nRoot; }
    int nNodeCount() const { return m_nNodeCount; }
    int nLeafCount() const { return m_nLeafCount; }
    unsigned int nFreeHead() const { return m_nFreeHead; }
    unsigned int nCapacity() const { return unsigned(m_aNodes.size()); }
    const CNode& oNode(unsigned int nIndex) const { return m_aNodes[nIndex]; }

private:
    static TBox oUnion(const TBox& oA, const TBox& oB)
    {
        TBox oResult = oA;
        oResult.Include(oB);
        return oResult;
    }

    static TScalar rLengthSqr(const TVector& vec)
    {
        TScalar r = 0;
        for (int i = 0; i < TCalculator::nDimensions; ++i)
            r += vec[i] * vec[i];
        return r;
    }

    unsigned int nTakeNode()
    {
        if (m_nFreeHead == nNull)
            Reserve(2 * unsigned(m_aNodes.size()));
        const unsigned int nNode = m_nFreeHead;
        m_nFreeHead = m_aNodes[nNode].nParent;
        ++m_nNodeCount;
        return nNode;
    }

    void ReplaceChild(unsigned int nParent, unsigned int nOld, unsigned int nNew)
    {
        CNode& oParent = m_aNodes[nParent];
        if (oParent.nChild1 == nOld)
            oParent.nChild1 = nNew;
        else
            oParent.nChild2 = nNew;
    }

    // Moves nUp, a child of A, into A's place with A as its first child. Of nUp's children
    // nStay stays as its second child and nMove goes to A, into the slot nUp left.
    unsigned int nRotateUp(unsigned int nA, unsigned int nUp, unsigned int nStay, unsigned int nMove)
    {
        CNode& oA = m_aNodes[nA];
        CNode& oUp = m_aNodes[nUp];
        const bool bUpWasChild2 = oA.nChild2 == nUp;
        const unsigned int nKept = bUpWasChild2 ? oA.nChild1 : oA.nChild2;
        oUp.nChild1 = nA;
        oUp.nParent = oA.nParent;
        oA.nParent = nUp;
        if (oUp.nParent == nNull)
            m_nRoot = nUp;
        else
            ReplaceChild(oUp.nParent, nA, nUp);
        oUp.nChild2 = nStay;
        (bUpWasChild2 ? oA.nChild2 : oA.nChild1) = nMove;
        m_aNodes[nMove].nParent = nA;
        const CNode& oKept = m_aNodes[nKept];
        const CNode& oMove = m_aNodes[nMove];
        const CNode& oStay = m_aNodes[nStay];
        oA.oBox = oUnion(oKept.oBox, oMove.oBox);
        oUp.oBox = oUnion(oA.oBox, oStay.oBox);
        oA.iHeight = 1 + std::max(oKept.iHeight, oMove.iHeight);
        oUp.iHeight = 1 + std::max(oA.iHeight, oStay.iHeight);
        return nUp;
    }

    // Rebalances the subtree rooted at A by at most one rotation; returns its new root.
    unsigned int nBalanceSubTreeAtNode(unsigned int nA)
    {
        CNode& oA = m_aNodes[nA];
        if (oA.bIsLeaf() || oA.iHeight < 2)
            return nA;
        const unsigned int nB = oA.nChild1, nC = oA.nChild2;
        CNode& oB = m_aNodes[nB];
        CNode& oC = m_aNodes[nC];
        const int iBalance = oC.iHeight - oB.iHeight;

        if (iBalance > 1)
        {
            // C moves up; of its children the taller stays (G on equal heights).
            const unsigned int nF = oC.nChild1, nG = oC.nChild2;
            const bool bKeepG = m_aNodes[nG].iHeight >= m_aNodes[nF].iHeight;
            return nRotateUp(nA, nC, bKeepG ? nG : nF, bKeepG ? nF : nG);
        }
        if (iBalance < -1)
        {
            // B moves up the mirror way; here D stays only when strictly taller.
            const unsigned int nD = oB.nChild1, nE = oB.nChild2;
            const bool bKeepD = m_aNodes[nD].iHeight > m_aNodes[nE].iHeight;
            return nRotateUp(nA, nB, bKeepD ? nD : nE, bKeepD ? nE : nD);
        }
        return nA;
    }

    std::vector<CNode> m_aNodes;
    unsigned int m_nRoot = nNull;
    int m_nNodeCount = 0;
    int m_nLeafCount = 0;
    unsigned int m_nFreeHead = nNull;
};
