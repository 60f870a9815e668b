/*
 * Turns a cell's linear index, x running fastest, into those of up to 26 surrounding cells,
 * flagging neighbours outside the grid.
 */
#include "SparseGrid/Neighborhood.h"

namespace Kv
{

void GetNeighborIndices(int32_t* aiIndices, unsigned int nNeighbors, uint32_t nIndex,
                        const TY3IntVector<unsigned int>& vecCell, const TY3IntVector<unsigned int>& vecSize)
{
    // For a size of 4 x 3 the strides are 1, 4, 12, so offset (-1, 0, 1) adds 11.
    const int64_t anStride[3] = {1, int64_t(vecSize.x), int64_t(vecSize.x) * vecSize.y};
    for (unsigned int d = 0; d < nNeighbors && d < 26; ++d)
    {
        int64_t nNeighbor = nIndex;
        bool bValid = true;
        for (int a = 0; a < 3 && bValid; ++a)
        {
            const int iOffset = aiNeighborOffsets[d][a];
            // Checked per axis, because a step past the x edge would otherwise give the index of a
            // cell in another row.
            if (iOffset < 0)
                bValid = vecCell[a] > 0;
            else if (iOffset > 0)
                bValid = vecCell[a] + 1 < vecSize[a];
            nNeighbor += iOffset * anStride[a];
        }
        aiIndices[d] = bValid ? int32_t(nNeighbor) : int32_t(d | nNoNeighbor);
    }
}

} // namespace Kv
