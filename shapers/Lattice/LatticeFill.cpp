/*
 * Fills the solid of a density field with copies of a unit cell. Both runs take the same three
 * steps: oScaledUnit makes a scaled copy of the input lattice, a fill method of that copy builds a
 * new lattice, and bAssign stores it or fails the call. Only the fill method and its arguments
 * differ between the two shapers.
 */
#include "Lattice/LatticeFill.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"

#include <cmath>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CLatticeFill, "LatticeFill", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CAdaptiveLatticeFill, "LatticeFillAdaptive", SHAPER_TYPE_FILTER);
} // namespace

template <class TSelf> TShaperParameterList TLatticeFill<TSelf>::aGetReturns()
{
    return {std::make_shared<CLatticeParameter>(QString())};
}

template <class TSelf>
CLattice TLatticeFill<TSelf>::oScaledUnit(const CLatticeInstance& oInput, double dScale)
{
    // A private copy, its box recomputed from the scaled positions.
    CLattice oUnit(*oInput.poLattice());
    // A scale within 1e-12 of 1 leaves the copied positions bit for bit as they were. The negated
    // test also lets a NaN scale into the branch.
    if (!(std::fabs(1.0 - dScale) < 1e-12))
    {
        // Positions alone are multiplied, about the lattice's own origin, and radii stay as they
        // are: at scale 0.5 a node at x = 2 moves to x = 1.
        const float fScale = float(dScale);
        for (CLattice::SNode& oNode : oUnit.m_aNodes)
            oNode.vecPosition = oNode.vecPosition * fScale;
        oUnit.InvalidateCaches();
    }
    return oUnit;
}

template <class TSelf>
bool TLatticeFill<TSelf>::bAssign(const CCall& oCall, std::shared_ptr<CLattice> poResult)
{
    // The null test comes first because the second one dereferences the pointer. On failure the
    // return value stays unassigned.
    if (!poResult || poResult->m_aNodes.empty())
        return false;
    oCall.bAssignReturn(0, std::make_shared<CLatticeInstance>(std::move(poResult)), true);
    return true;
}

// The template members are defined in this source file, so each shaper built on them needs its
// instantiation here to link elsewhere.
template class TLatticeFill<CLatticeFill>;
template class TLatticeFill<CAdaptiveLatticeFill>;

QString CLatticeFill::strDescription()
{
    return YTr("Creates copies of `latInput` to cover the entire volume of `denFill`.") + strParameterLines();
}

QString CAdaptiveLatticeFill::strDescription()
{
    return YTr("Creates copies of `latInput` to cover the entire volume of `denFill`. The lattice grid is "
               "then distorted to fit the surface of the object.") +
           strParameterLines();
}

bool CLatticeFill::bRun(const CCall& oCall, IYActionProgress*)
{
    CLattice oUnit = oScaledUnit(*oCall[m_poLattice], oCall[m_dScale]);
    return bAssign(oCall, oUnit.poFillFieldRegular(oCall[m_poFill]->poField()));
}

bool CAdaptiveLatticeFill::bRun(const CCall& oCall, IYActionProgress*)
{
    CLattice oUnit = oScaledUnit(*oCall[m_poLattice], oCall[m_dScale]);
    return bAssign(oCall,
                   oUnit.poFillField(oCall[m_poFill]->poField(), float(oCall[m_dAntiAlias]), oCall[m_bWeld]));
}

} // namespace Kv
