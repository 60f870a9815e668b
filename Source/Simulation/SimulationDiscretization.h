#pragma once

// Cell and voxel resolution of an analysis. The engine's defaults (alpha 1e-9, 4 voxels per cell
// on each axis, degree 1) are finer than those of a new model record, which a model keeps until
// it is given a discretization.

#include "Math/IntVector3.h"
#include "quenta/io/solver_records.h"

namespace Kv
{
class CSimulationDiscretization
{
public:
    CSimulationDiscretization();
    explicit CSimulationDiscretization(const quenta::io::Discretization& oRecord) : m_oRecord(oRecord) {}

    // Counts of at least 1; anything else is reported and changes nothing.
    void SetNumberOfElements(const TY3IntVector<int>& vecCount);
    // (0, 0, 0) while the simulation chooses them.
    TY3IntVector<int> vecGetNumberOfElements() const;
    // Counts of at least 1; anything else is reported and changes nothing.
    void SetNumberOfVoxelsPerElement(const TY3IntVector<int>& vecCount);
    TY3IntVector<int> vecGetNumberOfVoxelsPerElement() const;

    const quenta::io::Discretization& oRecord() const { return m_oRecord; }

private:
    quenta::io::Discretization m_oRecord;
};

class CSimulationSolver
{
public:
    // The direct solver in its memory-and-disk mode.
    CSimulationSolver() = default;

    void SetPardiso();
    // A negative iteration limit is reported and changes nothing.
    void SetConjugateGradient(double dTolerance, int iMaxIterations);

    const quenta::io::Solver& oRecord() const { return m_oRecord; }

private:
    quenta::io::Solver m_oRecord;
};
} // namespace Kv
