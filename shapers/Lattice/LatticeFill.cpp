#include "Lattice/LatticeFill.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/Translation.h"

#include <cfloat>
#include <cmath>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CLatticeFill, "LatticeFill", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CAdaptiveLatticeFill, "LatticeFillAdaptive", SHAPER_TYPE_FILTER);
} // namespace

TShaperParameterList CLatticeFill::aGetParameters()
{
    return {std::make_shared<CLatticeParameter>(QStringLiteral("latInput")),
            std::make_shared<CDensityParameter>(QStringLiteral("denFill"), false),
            std::make_shared<CFloatSliderParameter>(QStringLiteral("fScale"), YTr("Scale"), 1.0f, 0.1f, 2.0f, 1,
                                                    QString())};
}

TShaperParameterList CLatticeFill::aGetReturns()
{
    return {std::make_shared<CLatticeParameter>(QString())};
}

QString CLatticeFill::strDescription()
{
    return YTr("Creates copies of `latInput` to cover the entire volume of `denFill`.\n`fScale` - the scale factor "
               "of the lattice element.");
}

TShaperParameterList CAdaptiveLatticeFill::aGetParameters()
{
    return {std::make_shared<CLatticeParameter>(QStringLiteral("latInput")),
            std::make_shared<CDensityParameter>(QStringLiteral("denFill"), false),
            std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fScale"), YTr("Scale"), 1.0f, 2, QString()),
            std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fAntiAlias"), YTr("Anti Alias"), 0.8f, 1,
                                                     QString()),
            std::make_shared<CBooleanToggleParameter>(QStringLiteral("bWeld"), YTr("Weld"), true)};
}

QString CAdaptiveLatticeFill::strDescription()
{
    return YTr("Creates copies of `latInput` to cover the entire volume of `denFill`. The lattice grid is then "
               "distorted to fit the surface of the object.\n`fScale` - the scale factor of the lattice "
               "element.\n`fAntiAlias` (from 0 to 1) - specifies how much of a cell has to be filled with solid "
               "matter in order for a lattice copy to be placed there.\n`bWeld` - controls whether cell edges "
               "with lengths below 25% of cell size should be collapsed into points, creating wedge-like cells.");
}

bool CLatticeFill::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strName = QStringLiteral("LatticeFill");
    std::shared_ptr<CDensityInstance> poDensity;
    std::shared_ptr<CLatticeInstance> poLattice;
    double dScale = 1;
    if (!poRecipe || !poRecipe->bGetDensityArgument(oArguments, strName, QStringLiteral("denFill"), poDensity) ||
        !poRecipe->bGetLatticeArgument(oArguments, strName, QStringLiteral("latInput"), poLattice) ||
        !poRecipe->bGetDoubleArgument(oArguments, strName, QStringLiteral("fScale"), dScale, -DBL_MAX, DBL_MAX))
        return false;
    // The unit cell in its own coordinates (the instance's placement is not applied), scaled
    // in a private copy; its box is recomputed from the scaled positions.
    CLattice oUnit(*poLattice->poLattice());
    if (!(std::fabs(1.0 - dScale) < 1e-12))
    {
        const float fScale = float(dScale);
        for (CLattice::SNode& oNode : oUnit.m_aNodes)
            oNode.vecPosition = oNode.vecPosition * fScale;
        oUnit.InvalidateCaches();
    }
    std::shared_ptr<CLattice> poResult;
    if (bAdaptive())
    {
        bool bWeld = true;
        double dAntiAlias = 0.8;
        if (!poRecipe->bGetBoolArgument(oArguments, strName, QStringLiteral("bWeld"), bWeld) ||
            !poRecipe->bGetDoubleArgument(oArguments, strName, QStringLiteral("fAntiAlias"), dAntiAlias, -DBL_MAX,
                                          DBL_MAX))
            return false;
        poResult = oUnit.poFillField(poDensity->poField(), float(dAntiAlias), bWeld);
    }
    else
        poResult = oUnit.poFillFieldRegular(poDensity->poField());
    if (!poResult || poResult->m_aNodes.empty())
        return false;
    poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CLatticeInstance>(poResult), true);
    return true;
}

} // namespace Kv
