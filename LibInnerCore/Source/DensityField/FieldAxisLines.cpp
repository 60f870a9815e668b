// Whole lines of the data window along one axis, for filters that work line by line.
#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"

namespace Kv
{

namespace
{
// The line's first position: the given one moved to the window's start on the axis.
TY3IntVector<int> vecLineStart(const TYIntegerBox<int>& oWindow, TY3IntVector<int> vecPos, int iAxis)
{
    vecPos[iAxis] = oWindow.vecMin[iAxis];
    return vecPos;
}
} // namespace

void CDensityField::GetAxisLine(const TY3IntVector<int>& vecPos, EYAxis eAxis, TDensity* atLine) const
{
    const int iAxis = int(eAxis);
    const int n = m_oDataWindow.vecMax[iAxis] - m_oDataWindow.vecMin[iAxis];
    TY3IntVector<int> vec = vecLineStart(m_oDataWindow, vecPos, iAxis);
    CReadAccessor oRead(*this);
    if (eAxis == eYAxisX)
    {
        oRead.GetRow(vec, n, atLine);
        return;
    }
    for (int i = 0; i < n; ++i, ++vec[iAxis])
        atLine[i] = oRead.tGetValue(vec);
}

bool CDensityField::bSetAxisLine(const TY3IntVector<int>& vecPos, EYAxis eAxis, const TDensity* atLine)
{
    const int iAxis = int(eAxis);
    const int n = m_oDataWindow.vecMax[iAxis] - m_oDataWindow.vecMin[iAxis];
    TY3IntVector<int> vec = vecLineStart(m_oDataWindow, vecPos, iAxis);
    CWriteAccessor oWrite(*this);
    if (eAxis == eYAxisX)
        return oWrite.bSetRow(vec, n, atLine);
    // A constant grain that the line leaves unchanged stays constant: the write rule
    // allocates only for a value that differs from it.
    for (int i = 0; i < n; ++i, ++vec[iAxis])
        if (!oWrite.bSetValue(vec, atLine[i]))
            return false;
    return true;
}

} // namespace Kv
