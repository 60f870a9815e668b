/*
 * Copies one assembly to the nodes of a lattice and merges the copies into a single density field.
 * bRun stores the object, mode and axis in members, then queues one PlaceSolid task per node. Each
 * task gets its matrix from CalculateMatrix, voxelizes its copy outside the lock and takes the
 * lock to unite it into m_poResult. The members that tasks read without the lock must therefore be
 * set before the first task is queued, and the result is finished only after the wait.
 */
#include "Modelling/ObjectsAtPoints.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/InstanceConversion.h"
#include "GeometryInstance/LatticeInstance.h"
#include "Mesh/Assembly.h"
#include "Modelling/DensityLists.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Translation.h"

#include <cmath>

namespace Kv
{

namespace
{
// Compared with the cosine between two directions: above it they lie within about 0.08 degrees of
// parallel, too close for their cross product to give a reliable third axis.
constexpr float fColinear = 0.999999f;

// Orients the matrix so that the object's X, Y and Z axes map onto the three (unit,
// orthogonal) vectors: the frame's rows are the inverse's, so they are handed over
// transposed.
void OrientAxesOnto(TY44Matrix<float>* pmat, const TY3Vector<float>& vecX, const TY3Vector<float>& vecY,
                    const TY3Vector<float>& vecZ)
{
    pmat->Orient(TY3Vector<float>(vecX.x, vecY.x, vecZ.x), TY3Vector<float>(vecX.y, vecY.y, vecZ.y),
                 TY3Vector<float>(vecX.z, vecY.z, vecZ.z));
}
} // namespace

KV_REGISTER_SHAPER(CObjectsAtPoints, "ObjectsAtPoints", SHAPER_TYPE_FILTER);

CObjectsAtPoints::~CObjectsAtPoints()
{
    m_poObject.reset();
    m_poResult.reset();
}

TShaperParameterList CObjectsAtPoints::aGetReturns()
{
    return aDensityReturnList();
}

QString CObjectsAtPoints::strDescription()
{
    return YTr("Distributes copies of an object at points in space.") + strParameterLines();
}

void CObjectsAtPoints::CalculateMatrix(const TY3Vector<float>& p, const TY3Vector<float>& n,
                                       TY44Matrix<float>* pmat)
{
    pmat->Translate(p);
    auto fnMinimal = [&] { pmat->Orient(n, eYAxisZ); };
    switch (m_iOrientationMode)
    {
    case ORIENT_MINIMAL:
        fnMinimal();
        return;
    case ORIENT_AXIS:
    {
        const TY3Vector<float>& a = m_vecSymmetryAxis;
        const float fLengths = std::sqrt(p.rDot(p) * a.rDot(a));
        // A point on the symmetry axis has no radial direction to build a frame from. The length
        // test comes first so that the quotient is never taken over zero.
        if (fLengths > 0 && std::fabs(p.rDot(a) / fLengths) > fColinear)
            return fnMinimal();
        const float fAxis2 = a.rDot(a);
        // q is the foot of p on the axis and u the tangent around it. With a = (0,0,2) and p =
        // (3,0,5), q is (0,0,5) and u is (0,1,0); a direction n = (1,0,0) then gives Y' = (0,0,1),
        // along the axis, and X' = u.
        const TY3Vector<float> q = fAxis2 > 1e-6f ? a * (a.rDot(p) / fAxis2) : p;
        const TY3Vector<float> u = a.vecCross(p - q).vecNormalized();
        // A direction along the tangent would make n x u vanish, leaving no Y'.
        if (std::fabs(n.rDot(u)) > fColinear)
            return fnMinimal();
        // X' = Y' x n keeps the frame right-handed; n x Y' would mirror every copy (and
        // turn a closed mesh inside out).
        const TY3Vector<float> vecY = n.vecCross(u).vecNormalized();
        const TY3Vector<float> vecX = vecY.vecCross(n).vecNormalized();
        OrientAxesOnto(pmat, vecX, vecY, n);
        return;
    }
    case ORIENT_RANDOM:
    {
        // Keeps the upper 24 of the engine's 32 bits and scales them by 2^-24, so a draw is at
        // least 0 and below 1.
        auto fnDraw = [this] { return double(m_oRandom() >> 8) * (1.0 / 16777216.0); };
        auto fnUnit = [&]
        {
            // A uniform height and a uniform angle give a uniform point on the unit sphere.
            const double z = 2 * fnDraw() - 1, dAngle = 2 * M_PI * fnDraw();
            const double r = std::sqrt(std::max(0.0, 1 - z * z));
            return TY3Vector<float>(float(std::cos(dAngle) * r), float(std::sin(dAngle) * r), float(z));
        };
        TY3Vector<float> r = fnUnit();
        // Draws again while r is nearly parallel to n, as r x n could not be normalized reliably.
        // The test reads as a cosine only for a unit n.
        while (std::fabs(r.rDot(n)) > fColinear)
            r = fnUnit();
        const TY3Vector<float> vecX = r.vecCross(n).vecNormalized();
        const TY3Vector<float> vecY = n.vecCross(vecX).vecNormalized();
        OrientAxesOnto(pmat, vecX, vecY, n);
        return;
    }
    // Mode none ends here, with the translation alone.
    default:
        return;
    }
}

void CObjectsAtPoints::PlaceSolid(const CLattice::SNode& oNode, CRecipe* poRecipe,
                                  IYActionProgress* poProgress, std::atomic<bool>* pbError)
{
    const TY3Vector<float>& n = oNode.vecNormal;
    // A node without a direction gets no copy in the modes that orient by it; mode none needs no
    // direction and still places one.
    if (m_iOrientationMode != ORIENT_NONE && std::fabs(n.x) <= 1e-6f && std::fabs(n.y) <= 1e-6f &&
        std::fabs(n.z) <= 1e-6f)
        return;
    auto poInstance = std::make_shared<CAssemblyInstance>(m_poObject);
    TY44Matrix<float> mat; // the identity
    if (m_iOrientationMode == ORIENT_RANDOM)
    {
        // The lock covers only the draws and ends with this block, so voxelizing still runs in
        // parallel.
        std::lock_guard<std::mutex> oLock(m_oResultLock);
        CalculateMatrix(oNode.vecPosition, n, &mat);
    }
    else
        CalculateMatrix(oNode.vecPosition, n, &mat);
    poInstance->SetCustomMatrix(mat);
    std::shared_ptr<CDensityField> poField =
        oVoxelizeAssembly(poInstance, poRecipe, poProgress, nullptr, 0.0f);
    if (!poField)
        return;
    // The first field to arrive becomes the result, and later ones are united into it one at a
    // time.
    std::lock_guard<std::mutex> oLock(m_oResultLock);
    if (!m_poResult)
        m_poResult = poField;
    else if (!m_poResult->bBooleanOperation(poField, BOOLEAN_UNION, false))
        *pbError = true;
}

bool CObjectsAtPoints::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    // The object lives across runs of its step: each run starts from no result and from the
    // engine's seed, as a fresh object would.
    m_poResult.reset();
    m_oRandom.seed(5489u);
    m_poObject = oCall[m_poObjectInput]->poAssembly();
    m_iOrientationMode = oCall[m_iMode];
    if (m_iOrientationMode == ORIENT_AXIS && !oCall[m_oSymmetryAxis].bAxis(&m_vecSymmetryAxis))
        return false;
    const std::shared_ptr<CLatticeInstance>& poLattice = oCall[m_poPoints];
    CRecipe* poRecipe = &oCall.oRecipe();

    // Placements run on the pool; a submitter outside it keeps at most one pending placement
    // per worker, so that voxelized copies waiting for the union stay few.
    YThreadPool* poPool = YThreadPool::poGlobal();
    std::atomic<bool> bError{false};
    bool bStopped = false;
    for (const CLattice::SNode& oNode : poLattice->poLattice()->m_aNodes)
    {
        if ((poProgress && poProgress->bAbortAction()) || bError)
        {
            // Leaves the loop instead of returning: tasks already queued hold pointers to bError
            // and this, so the wait below has to come first.
            bStopped = true;
            break;
        }
        poPool->AddSynchronousWork([this, oNode, poRecipe, poProgress, pbError = &bError]
                                   { PlaceSolid(oNode, poRecipe, poProgress, pbError); });
    }
    poPool->WaitForWork(false);
    if (bStopped || bError || !m_poResult)
        return false;
    m_poResult->Simplify(poProgress, false);
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(m_poResult, nullptr), true);
    return true;
}

} // namespace Kv
