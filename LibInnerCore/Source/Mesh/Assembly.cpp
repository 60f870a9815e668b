/*
 * Keeps a list of shared solids and answers questions about them as a whole, mostly by looping
 * over the list and combining the solids' own results. The bounding box and the alignment
 * rotations are computed on demand and kept; adding a solid discards both. Transforming,
 * subdividing and colour filtering leave the source's solid list alone and build a new assembly,
 * which first takes over the source's derived state and then receives its own solids.
 */
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"

#include <atomic>
#include <cmath>

namespace Kv
{

namespace
{

// While this is null, vecAlignmentRotation returns the stored rotation without computing anything.
std::atomic<CAssembly::FAutoOrientation> s_fnAutoOrientation{nullptr};

} // namespace

void CAssembly::SetAutoOrientation(FAutoOrientation fnCompute)
{
    s_fnAutoOrientation.store(fnCompute);
}

CAssembly::CAssembly(const CAssembly& oSource)
{
    m_apoSolids.reserve(oSource.m_apoSolids.size());
    // Each solid is copied into a new object, so the two assemblies do not share CSolid instances.
    for (const std::shared_ptr<CSolid>& poSolid : oSource.m_apoSolids)
        m_apoSolids.push_back(std::make_shared<CSolid>(*poSolid));
    CopyDerivedState(oSource);
    m_oBox = oSource.m_oBox;
}

CAssembly::~CAssembly() = default;

// Locks only the source, since the callers here pass a target that is still under construction.
// The bounding box is left out because the derived assemblies get different solids; the copy
// constructor, whose solids match, copies it separately.
void CAssembly::CopyDerivedState(const CAssembly& oSource)
{
    std::lock_guard oGuard(oSource.m_oAlignmentMutex);
    m_avecAlignmentRotation = oSource.m_avecAlignmentRotation;
    m_abAlignmentComputed = oSource.m_abAlignmentComputed;
    m_aiRestingState = oSource.m_aiRestingState;
    m_strImportedFromFile = oSource.m_strImportedFromFile;
    m_bWatertight = oSource.m_bWatertight;
    m_eOpenMeshPolicy = oSource.m_eOpenMeshPolicy;
    m_eCavityPolicy = oSource.m_eCavityPolicy;
}

void CAssembly::ClearAlignment()
{
    // The old rotations stay in their array; it is the cleared flags that make the next request
    // compute again.
    m_abAlignmentComputed.fill(false);
    m_aiRestingState.fill(0);
}

void CAssembly::AddSolid(std::shared_ptr<CSolid> poSolid)
{
    // Must come before the move below, which leaves poSolid null. One open solid marks the whole
    // assembly as open, and later closed ones do not change that back.
    m_bWatertight = m_bWatertight && poSolid->bWatertight;
    m_apoSolids.push_back(std::move(poSolid));
    m_oBox.SetEmpty();
    ClearAlignment();
}

const TYAxisAlignedBox<float>& CAssembly::oBBox() const
{
    // An invalid box means "not computed yet", the state AddSolid restores through SetEmpty.
    if (m_oBox.bIsValid())
        return m_oBox;
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
        m_oBox.Include(poSolid->oBBox());
    return m_oBox;
}

TYAxisAlignedBox<float> CAssembly::oTransformedBBox(const TY44Matrix<float>& mat) const
{
    TYAxisAlignedBox<float> oBox;
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
        oBox.Include(poSolid->oTransformedBBox(mat));
    return oBox;
}

void CAssembly::CalculateNormals()
{
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
        poSolid->CalculateNormals();
}

void CAssembly::CalculateVertexNormals(bool /*bWeighted*/)
{
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
        poSolid->CalculateVertexNormals();
}

bool CAssembly::bHasTriangleUVs() const
{
    return !m_apoSolids.empty() && !m_apoSolids.front()->aTriangleUVs.empty();
}

bool CAssembly::bHasVertexColors() const
{
    return !m_apoSolids.empty() && !m_apoSolids.front()->aVertexColors.empty();
}

uint64_t CAssembly::lnApproxRAMUsage() const
{
    uint64_t n = 0;
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
        n += uint64_t(poSolid->lnApproxRAMUsage());
    return n;
}

TY3Vector<float> CAssembly::vecCenterOfMass() const
{
    double dVolume = 0, dX = 0, dY = 0, dZ = 0;
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
    {
        // Volume-weighted mean: solids of volume 1 at x = 0 and volume 3 at x = 4 give 12 / 4 = 3.
        dVolume += poSolid->dVolume;
        const float fVolume = float(poSolid->dVolume);
        dX += poSolid->vecCenterOfMass.x * fVolume;
        dY += poSolid->vecCenterOfMass.y * fVolume;
        dZ += poSolid->vecCenterOfMass.z * fVolume;
    }
    // With no solids, or volumes that cancel out, the division has no meaning, so the origin is
    // returned.
    if (std::abs(dVolume) <= 1e-12)
        return {0, 0, 0};
    return {float(dX / dVolume), float(dY / dVolume), float(dZ / dVolume)};
}

const TY3Vector<float>& CAssembly::vecAlignmentRotation(int iHeuristic)
{
    // Held while the callback runs, so the callback must not copy this assembly or request a
    // rotation from another thread and wait for it. Nothing here stores the result or sets the
    // flag; that is left to the callback.
    std::lock_guard oGuard(m_oAlignmentMutex);
    if (!m_abAlignmentComputed[size_t(iHeuristic)])
        if (FAutoOrientation fn = s_fnAutoOrientation.load())
            fn(this, unsigned(iHeuristic));
    return m_avecAlignmentRotation[size_t(iHeuristic)];
}

std::shared_ptr<CAssembly> CAssembly::poTransformed(const TY44Matrix<float>& mat) const
{
    auto poResult = std::make_shared<CAssembly>();
    poResult->CopyDerivedState(*this);
    poResult->m_apoSolids.reserve(m_apoSolids.size());
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
        poResult->m_apoSolids.push_back(poSolid->poTransformed(mat));
    return poResult;
}

std::shared_ptr<CAssembly> CAssembly::poSubdivided(bool bCatmullClark) const
{
    auto poResult = std::make_shared<CAssembly>();
    poResult->CopyDerivedState(*this);
    poResult->m_apoSolids.reserve(m_apoSolids.size());
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
        poResult->m_apoSolids.push_back(bCatmullClark ? poSolid->poSubdividedCatmullClark()
                                                      : poSolid->poSubdividedBezier());
    return poResult;
}

std::shared_ptr<CAssembly> CAssembly::poSubsetByColors(const QStringList& astrColors) const
{
    auto poResult = std::make_shared<CAssembly>();
    poResult->CopyDerivedState(*this);
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
    {
        std::shared_ptr<CSolid> poSubset = poSolid->poSubsetByColors(astrColors);
        if (!poSubset)
            continue;
        // Starts from the source's flag, so a subset of an open assembly stays open even if the
        // solids kept are all closed.
        poResult->m_bWatertight = poResult->m_bWatertight && poSubset->bWatertight;
        poResult->m_apoSolids.push_back(std::move(poSubset));
    }
    if (!poResult->m_bWatertight)
        poResult->m_eOpenMeshPolicy = eOpenMeshKeep;
    return poResult;
}

} // namespace Kv
