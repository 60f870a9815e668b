// Joining triangles' corners into pieces on one thread, where no other thread touches the
// parents: the split's joins on a pool worker, and the one-worker weld's, which joins each
// triangle while it makes it.

#pragma once

#include <cstdint>
#include <utility>

namespace Kv::MeshSteps
{

// A union-find over vertices in a parent array: a vertex no triangle has joined yet holds
// nUnusedParent, a root itself, any other vertex a smaller vertex of its piece (the larger
// root joins the smaller), so that a root is always the lowest vertex of its piece.
constexpr uint32_t nUnusedParent = UINT32_MAX;

class CPieceJoinsAlone
{
public:
    // anParent holds nVertices entries, each nUnusedParent or set by joins before.
    CPieceJoinsAlone(uint32_t* anParent, uint32_t nVertices) : m_anParent(anParent), m_nRootBefore(nVertices)
    {
    }

    // Joins the pieces of a triangle's three corners (each below the vertex count). One find
    // of the first corner's root serves both joins. A corner whose parent is the root the
    // triangle before ended with, which nothing has moved since, lies under that root: no
    // find. Each root is taken before the joins; a root joined on the way then points at the
    // current one already. (The root before starts as the vertex count, which no parent is.)
    void Join(const uint32_t* anCorners)
    {
        uint32_t nRoot = nRootOf(anCorners[0]);
        const uint32_t anOther[2] = {nRootOf(anCorners[1]), nRootOf(anCorners[2])};
        for (uint32_t nOther : anOther)
        {
            if (nOther == nRoot)
                continue;
            if (nOther < nRoot)
                std::swap(nOther, nRoot);
            m_anParent[nOther] = nRoot;
        }
        m_nRootBefore = nRoot;
    }

private:
    uint32_t nRootOf(uint32_t c)
    {
        const uint32_t p = m_anParent[c];
        return p == m_nRootBefore ? p : nFind(c);
    }

    // The root of v; an unused vertex becomes a root of its own on the way.
    uint32_t nFind(uint32_t v)
    {
        uint32_t* const anParent = m_anParent;
        uint32_t p = anParent[v];
        if (p == v)
            return v;
        if (p == nUnusedParent)
        {
            anParent[v] = v;
            return v;
        }
        // Path halving: each vertex on the way takes its grandparent.
        for (;;)
        {
            const uint32_t g = anParent[p];
            if (g == p)
                return p;
            anParent[v] = g;
            v = g;
            p = anParent[v];
            if (p == v)
                return v;
        }
    }

    uint32_t* m_anParent;
    uint32_t m_nRootBefore;
};

} // namespace Kv::MeshSteps
