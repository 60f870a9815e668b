#pragma once

// Places a copy of an assembly at every node of a lattice, oriented by the node's
// direction, voxelizes the copies in parallel on the pool and unites them into one field.
// Orientation modes: none (moved only), minimal (Z onto the direction by the smallest
// turn), axis (radial about a symmetry axis through the origin), random (a random turn
// about the direction).

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "LatticeInstance/Lattice.h"
#include "Math/Matrix44.h"
#include "Runtime/Translation.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <random>

namespace Kv
{

class CAssembly;
class CDensityField;

class CObjectsAtPoints : public TTypedShaper<CObjectsAtPoints>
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

    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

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

protected:
    // Reads the symmetry axis in axis mode only; stores the union of the copies, unplaced, as
    // result 0. False without a message of its own when no copy was placed, on abort and
    // when a union failed.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CLatticeInstance> m_poPoints{
        this, SLatticeInput{QStringLiteral("latPoints")},
        SDocLine{YTr("lattice object containing points to be used as placement sites. For correct function "
                     "of this shaper, the points should have a direction (i.e. surface normal) vector.")}};
    TParam<CAssemblyInstance> m_poObjectInput{this, SAssemblyInput{QStringLiteral("asmObject")},
                                              SDocLine{YTr("object to be distributed.")}};
    TParam<int> m_iMode{
        this,
        SChoice{QStringLiteral("strOrientationMode"), YTr("Orientation mode"),
                QStringList{QStringLiteral("none"), QStringLiteral("minimal"), QStringLiteral("axis"),
                            QStringLiteral("random")},
                QStringList{QStringLiteral("none"), QStringLiteral("minimal"), QStringLiteral("axis"),
                            QStringLiteral("random")},
                QString(), QString(), QString(), QString()},
        SChoiceCodes{
            YTr("Distribute Objects at Points: missing or invalid value for parameter 'strOrientationMode'."),
            YTr("Distribute Objects at Points: invalid value for parameter 'strOrientationMode'."),
            {{QString(), ORIENT_NONE},
             {QStringLiteral("none"), ORIENT_NONE},
             {QStringLiteral("default"), ORIENT_MINIMAL},
             {QStringLiteral("minimal"), ORIENT_MINIMAL},
             {QStringLiteral("axis"), ORIENT_AXIS},
             {QStringLiteral("random"), ORIENT_RANDOM}}},
        SDocLine{YTr("can be `none`, `minimal`, `axis` or `random`. In each case except `none`, the object's "
                     "Z axis is oriented along the normal vector of each point.With `minimal` orientation, "
                     "the other two axes are rotated as little as possible. With `axis` orientation, the "
                     "other two axes are rotated to form a radial symmetry around the axis. With `random` "
                     "orientation, the other two axes are oriented randomly.")}};
    TParam<CAxisArgument> m_oSymmetryAxis{
        this,
        SSignedAxis{
            QStringLiteral("strSymmetryAxis"), YTr("Direction"), QStringLiteral("Z+"),
            YTr("Distribute Objects at Points: missing or invalid value for parameter 'vecSymmetryAxis'."),
            YTr("Distribute Objects at Points: invalid value for parameter 'vecSymmetryAxis'.")},
        SDocLine{YTr("axis name (i.e. Z) or a vector definition. Can be left blank for orientations other "
                     "than `axis`.")}};

    std::shared_ptr<CDensityField> m_poResult;
    // Guards the result field and the random engine.
    std::mutex m_oResultLock;
    std::shared_ptr<CAssembly> m_poObject;
    int32_t m_iOrientationMode = ORIENT_NONE;
    TY3Vector<float> m_vecSymmetryAxis{0, 0, 0};
    std::mt19937 m_oRandom{5489u};
};

} // namespace Kv
