/*
 * Checks and stores the cell and voxel counts and the solver choice of an analysis. Each setter
 * tests its input first and writes the record last, so a refused call leaves the earlier setting
 * in place. Counts come in as int and are kept as 64-bit unsigned numbers, and the getters cast
 * them back.
 */
#include "Simulation/SimulationDiscretization.h"

#include "Runtime/Error.h"

namespace Kv
{
CSimulationDiscretization::CSimulationDiscretization()
{
    m_oRecord.alpha = 1e-9;
    m_oRecord.n_elements.reset();
    m_oRecord.n_voxels = {4, 4, 4};
    m_oRecord.p = 1;
}

void CSimulationDiscretization::SetNumberOfElements(const TY3IntVector<int>& vecCount)
{
    // Negatives are tested before zeros, so (-1, 0, 5) gets this message and not the one below.
    if (vecCount.x < 0 || vecCount.y < 0 || vecCount.z < 0)
    {
        YSetError("The number of elements should be non-negative");
        return;
    }
    // No cell on an axis leaves nothing to solve on.
    if (vecCount.x == 0 || vecCount.y == 0 || vecCount.z == 0)
    {
        YSetError("The number of elements should be positive");
        return;
    }
    // The checks above keep the casts exact; -1 would turn into 18446744073709551615.
    m_oRecord.n_elements =
        std::array<std::uint64_t, 3>{std::uint64_t(vecCount.x), std::uint64_t(vecCount.y), std::uint64_t(vecCount.z)};
}

TY3IntVector<int> CSimulationDiscretization::vecGetNumberOfElements() const
{
    // An empty optional reads as (0, 0, 0), which can't be confused with a set count because the
    // setter refuses zeros.
    if (!m_oRecord.n_elements)
        return TY3IntVector<int>(0, 0, 0);
    const auto& a = *m_oRecord.n_elements;
    return TY3IntVector<int>(int(a[0]), int(a[1]), int(a[2]));
}

void CSimulationDiscretization::SetNumberOfVoxelsPerElement(const TY3IntVector<int>& vecCount)
{
    // A cell needs at least one voxel on each axis; a negative count would wrap to a huge one.
    if (vecCount.x < 1 || vecCount.y < 1 || vecCount.z < 1)
    {
        YSetError("The number of voxels per element should be positive");
        return;
    }
    m_oRecord.n_voxels = {std::uint64_t(vecCount.x), std::uint64_t(vecCount.y), std::uint64_t(vecCount.z)};
}

TY3IntVector<int> CSimulationDiscretization::vecGetNumberOfVoxelsPerElement() const
{
    const auto& a = m_oRecord.n_voxels;
    return TY3IntVector<int>(int(a[0]), int(a[1]), int(a[2]));
}

void CSimulationSolver::SetPardiso()
{
    m_oRecord.method = quenta::io::PardisoSolver{quenta::io::PardisoSolver::CoreMode::MemoryDiskHybrid};
}

void CSimulationSolver::SetConjugateGradient(double dTolerance, int iMaxIterations)
{
    // Tested before the cast to unsigned below; a limit of 0 passes.
    if (iMaxIterations < 0)
    {
        YSetError("The maximum number of iterations should be non-negative");
        return;
    }
    m_oRecord.method = quenta::io::DCGSolver{dTolerance, std::uint64_t(iMaxIterations)};
}
} // namespace Kv
