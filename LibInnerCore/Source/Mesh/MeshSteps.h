#pragma once

// What the mesh buffer's long operations share: weighted progress steps with the common
// report-and-abort cadence, the Info and Warning reports, and the total orders their
// vertex sorts use.

#include "Mesh/MeshIOData.h"
#include "Runtime/ActionProgress.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Kv::MeshSteps
{

// Runs an operation as weighted steps over the caller's progress (may be null).
class CStepProgress
{
public:
    CStepProgress(IYActionProgress* poParent, std::initializer_list<float> afWeights);

    // Starts step i (from 0): the earlier steps count as done.
    void BeginStep(unsigned nStep);
    // At item i of n, on the items with (i AND (n >> 8)) = 0 (every item while n < 256):
    // reports i / n and answers whether to stop.
    bool bAbortAt(uint64_t i, uint64_t n)
    {
        if (!m_poParent || (i & (n >> 8)) != 0)
            return false;
        m_oProgress.ActionProgress(n ? float(double(i) / double(n)) : 1.0f);
        return m_oProgress.bAbortAction();
    }
    bool bAbort() const { return m_poParent && m_oProgress.bAbortAction(); }

private:
    IYActionProgress* m_poParent;
    YComplexProgress m_oProgress;
    std::vector<float> m_afWeights;
};

// Sets value 0 of the global variable "Info" or "Warning" (made when missing) to the
// translated text followed by the number, notifying its receivers.
void ReportInfo(const char* szText, int64_t nNumber);
void ReportWarning(const char* szText, int64_t nNumber);
void ReportLevel(const char* szLevel, const QString& strText);

// Float bits as an unsigned number in the floats' order; -0 counts as +0 and NaNs sort
// at the ends, so a sort over them is a total order whatever the data holds.
inline uint32_t nOrderedBits(float f)
{
    if (f == 0.0f)
        f = 0.0f;
    const uint32_t n = std::bit_cast<uint32_t>(f);
    return (n & 0x80000000u) ? ~n : (n | 0x80000000u);
}

// Reorders the vertices by (z, y, x), equal positions by creation index (the low 31 bits
// of the tag, which must be a permutation of the indices), and the vertex colours with
// them.
void SortVerticesByPosition(CMeshIOData& oMesh);
// Reorders the vertices by (sort key, z, y, x), equal ones keeping their order, and the
// vertex colours with them.
void SortVerticesByKey(CMeshIOData& oMesh);

// Checks the precondition of every weld: the low 31 bits of the tags are the vertex
// indices in some order, every triangle corner names a vertex, and the attribute arrays
// match (bHasMatchingAttributes). Reports the error, prefixed with szOperation, when not.
bool bHasCreationTags(const CMeshIOData& oMesh, const char* szOperation);
// Checks that the vertex colours and the per-triangle arrays are empty or one entry per
// vertex or triangle, as every operation that indexes them assumes.
bool bHasMatchingAttributes(const CMeshIOData& oMesh, const char* szOperation);

// The welds' tolerance: 1 % of the voxel edge length.
float fWeldTolerance(const CVoxelSize& oVoxelSize);

inline float fDistanceSquared(const TY3Vector<float>& a, const TY3Vector<float>& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Creation index held in a weld's tag.
inline uint32_t nCreationIndex(uint32_t nTag)
{
    return nTag & 0x7FFFFFFFu;
}

} // namespace Kv::MeshSteps
