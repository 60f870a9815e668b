#pragma once

// Places a copy of an assembly at every node of a lattice, oriented by the node's
// direction, voxelizes the copies in parallel on the pool and unites them into one field.
// Orientation modes: none (moved only), minimal (Z onto the direction by the smallest
// turn), axis (radial about a symmetry axis through the origin), random (a random turn
// about the direction).

#include "Framework/Shaper.h"
#include "LatticeInstance/Lattice.h"
#include "Math/Matrix44.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <random>

namespace Kv
{

class CAssembly;
class CDensityField;

class CObjectsAtPoints : public IFilter
{
public:
    enum EOrientation : int32_t
    {
        ORIENT_NONE = 0,
        ORIENT_MINIMAL = 1,
        ORIENT_AXIS = 2,
        ORIENT_RANDOM = 3,
    };

    CObjectsAtPoints() = default;
    ~CObjectsAtPoints() override;

    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Reads "latPoints", "asmObject", "strOrientationMode" and, in axis mode,
    // "strSymmetryAxis"; stores the union of the copies, unplaced, as result 0. False
    // without a message of its own when no copy was placed, on abort and when a union
    // failed.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

    // One placement task: voxelizes a copy at the node and unites it into the result; sets
    // *pbError when the union fails.
    void PlaceSolid(const CLattice::SNode& oNode, CRecipe* poRecipe, IYActionProgress* poProgress,
                    std::atomic<bool>* pbError);
    // The placement matrix of a node for the current mode: pmat holds the identity on
    // entry. Random mode draws from the shared engine: the caller holds the result lock.
    void CalculateMatrix(const TY3Vector<float>& vecPosition, const TY3Vector<float>& vecDirection,
                         TY44Matrix<float>* pmat);

    void SetOrientation(EOrientation eMode, const TY3Vector<float>& vecSymmetryAxis)
    {
        m_iOrientationMode = eMode;
        m_vecSymmetryAxis = vecSymmetryAxis;
    }

private:
    std::shared_ptr<CDensityField> m_poResult;
    // Guards the result field and the random engine.
    std::mutex m_oResultLock;
    std::shared_ptr<CAssembly> m_poObject;
    int32_t m_iOrientationMode = ORIENT_NONE;
    TY3Vector<float> m_vecSymmetryAxis{0, 0, 0};
    std::mt19937 m_oRandom{5489u};
};

} // namespace Kv
