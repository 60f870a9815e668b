#include "DensityField/DensityField.h"

#include "SparseGrid/SparseGridImpl.h"

namespace Kv
{

void CDensityField::Simplify(IYActionProgress* poProgress, bool bShrink)
{
    // The grid's Simplify, with the field's own totals: the box of the voxels at or above
    // half density and their count.
    m_oIsoBoundingBox.SetEmpty();
    m_nAboveHalfDensityVoxels = 0;
    SimplifyGrid(poProgress, bShrink, sizeof(CDensityField),
                 [this](const CBrick& oBrick, const TY3IntVector<int>& vecOrigin)
                 {
                     if (Grid::bBoxNonEmpty(oBrick.oInsideBox()))
                         Grid::IncludeBox(m_oIsoBoundingBox, oBrick.oInsideBox(), vecOrigin);
                     m_nAboveHalfDensityVoxels += uint64_t(oBrick.iInsideCount());
                 });
}

} // namespace Kv
