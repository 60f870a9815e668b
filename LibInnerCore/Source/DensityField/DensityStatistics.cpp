// The statistics density grains and bricks add to the grid's: the count and box of the voxels
// at or above half density, kept by the grid through these hooks.

#include "DensityField/DensityField.h"

#include "FieldKernels.h"

namespace Kv
{

namespace
{
// Box maxima are exclusive, so 16 stands one past the last voxel index, 15. A grain's bounds still
// fit in a byte; a brick's 256 does not, which is why its box uses 16-bit numbers.
const TYIntegerBox<unsigned char> s_oFullGrainBox({0, 0, 0}, {16, 16, 16});
const TYIntegerBox<unsigned short int> s_oFullBrickBox({0, 0, 0}, {256, 256, 256});
} // namespace

// Every voxel holds the same value, so the statistics follow from one comparison: at or above
// tHalfDensity the count and box are full, below it the count is 0 and the box empty.
void SDensityGrainStatistics::SetConstantStatistics(TDensity tValue)
{
    const bool bInside = tValue >= tHalfDensity;
    m_iInsideCount = bInside ? int32_t(Grid::nGrainVoxels) : 0;
    if (bInside)
        m_oInsideBox = s_oFullGrainBox;
    else
        m_oInsideBox.SetEmpty();
}

// Returns true for a uniform grain and then leaves both outputs and the members untouched, so the
// caller must not read them in that case. Otherwise the mean is the sum divided by the 4096 voxels
// and rounded down: a sum of 4095 gives 0 although the grain is occupied.
bool SDensityGrainStatistics::bAnalyzeBlock(const TDensity* pt, const void* pNext, TDensity* ptMean,
                                            TYIntegerBox<unsigned char>* poOccupied)
{
    FieldKernels::SGrainSummary oSummary;
    FieldKernels::AnalyzeGrain(pt, pNext, &oSummary);
    if (!oSummary.bNonUniform)
        return true;
    *ptMean = static_cast<TDensity>(oSummary.nSum >> 12);
    m_iInsideCount = int32_t(oSummary.nInside);
    // The occupied box covers non-zero voxels, so a zero sum means there are none and the
    // summary's extremes are not used. Adding 1 turns the last index into an exclusive maximum, at
    // most 16.
    if (oSummary.nSum != 0)
        *poOccupied = TYIntegerBox<unsigned char>(
            {uint8_t(oSummary.anOccupiedMin[0]), uint8_t(oSummary.anOccupiedMin[1]),
             uint8_t(oSummary.anOccupiedMin[2])},
            {uint8_t(oSummary.anOccupiedMax[0] + 1), uint8_t(oSummary.anOccupiedMax[1] + 1),
             uint8_t(oSummary.anOccupiedMax[2] + 1)});
    else
        poOccupied->SetEmpty();
    if (oSummary.nInside != 0)
        m_oInsideBox = TYIntegerBox<unsigned char>(
            {uint8_t(oSummary.anInsideMin[0]), uint8_t(oSummary.anInsideMin[1]),
             uint8_t(oSummary.anInsideMin[2])},
            {uint8_t(oSummary.anInsideMax[0] + 1), uint8_t(oSummary.anInsideMax[1] + 1),
             uint8_t(oSummary.anInsideMax[2] + 1)});
    else
        m_oInsideBox.SetEmpty();
    return false;
}

void SDensityBrickStatistics::SetConstantStatistics(TDensity tValue)
{
    const bool bInside = tValue >= tHalfDensity;
    m_iInsideCount = bInside ? int32_t(Grid::nBrickVoxels) : 0;
    if (bInside)
        m_oInsideBox = s_oFullBrickBox;
    else
        m_oInsideBox.SetEmpty();
}

// Adds to what the brick already holds, so a sum over grains has to start from a zero count and an
// empty box. The offset moves the grain's local box into brick coordinates: x from 3 to 5 in a
// grain at offset 16 becomes 19 to 21.
void SDensityBrickStatistics::IncludeGrain(const SDensityGrainStatistics& oGrain,
                                           const TY3IntVector<int>& vecOffset)
{
    if (Grid::bBoxNonEmpty(oGrain.oInsideBox()))
        Grid::IncludeBox(m_oInsideBox, oGrain.oInsideBox(), vecOffset);
    m_iInsideCount += oGrain.iInsideCount();
}

} // namespace Kv
