#pragma once

// The base of filters that work on whole voxel lines along one axis: every line of the input's
// data window along the axis is read, handed to the subclass, and written into the result.
// Lines run as pool jobs, one per column of 256 x 256 lines across the axis (16 x 16 when
// there are fewer such columns than workers); each job uses its worker's slice of the line
// buffer.

#include "DensityField/DensityField.h"
#include "Framework/Shaper.h"
#include "Math/Axis.h"
#include "Math/IntVector2.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Kv
{

class CDensityInstance;

class CLineFilter : public IFilter
{
public:
    TShaperParameterList aGetReturns() override;
    // Reads "denInput", runs every line, stores the simplified result as return 0. False,
    // with nothing stored, when the input is missing, bInitialize fails, the axis is not 0 to
    // 2, or a line cannot be written ("LineFilter: Out of memory").
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

    // Reads the subclass's arguments (and may set the axis and the lines per worker); the
    // source and result fields are set. False (after reporting) ends the shaper.
    virtual bool bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe) = 0;
    // Changes the line in place. vecCross is the line's position on the two other axes (X
    // axis: y, z; Y: x, z; Z: x, y); element i of the line is the voxel at the window's
    // minimum + i along the axis. The line lies at the start of the worker's slice of
    // m_atLineBuffer (m_nLinesPerWorker lines of m_nLineLength). Runs on pool workers, several
    // lines at once.
    virtual void ProcessLine(const TY2IntVector<int>& vecCross, TDensity* atLine) = 0;
    // After all lines, before the result is simplified.
    virtual void Finalize() {}

protected:
    std::shared_ptr<CDensityInstance> m_poInput;
    std::shared_ptr<CDensityField> m_poSource;
    std::shared_ptr<CDensityField> m_poResult;
    EYAxis m_eAxis = eYAxisZ;
    uint32_t m_nLinesPerWorker = 1;
    std::vector<TDensity> m_atLineBuffer;
    // The window's extent along the axis.
    uint32_t m_nLineLength = 0;
    // The bounding box's minimum and maximum (exclusive) on the axis minus the window's
    // minimum there: where the content of a line lies.
    int32_t m_iContentMin = 0;
    int32_t m_iContentMax = 0;

private:
    // The lines of one column: first cross coordinates [a0, a1) and second [b0, b1).
    void ProcessColumn(int a0, int a1, int b0, int b1);

    std::atomic<bool> m_bFailed{false};
};

} // namespace Kv
