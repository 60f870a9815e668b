// What the geometry and project families' checks need of C++: instances sharing content (as
// an engine copy of an instance makes them), triangle colours no export sets, the sampler's
// points, and project state the app cannot reach (printer set-up, previews, returns, the
// recipe thread). Test code only; never shipped.

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/GeometryInstance.h"
#include "LatticeInstance/OrientedPointCloud.h"
#include "LatticeInstance/ParametricSampler.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Project/Material.h"
#include "Project/PrinterProfile.h"
#include "Project/Project.h"
#include "Utilities/Handle.h"

#include <QStringList>

#include <cmath>
#include <memory>

#define FLAT_TEST extern "C" __attribute__((visibility("default")))

using namespace Kv;
using namespace Kv::FlatInterface;

// A new handle on a duplicate of the handle's instance (shared content, its own placement);
// null for a handle without a geometry instance.
FLAT_TEST void* FlatTest_pSharedGeometry(void* hGeometry)
{
    try
    {
        const std::shared_ptr<CGeometryInstance> po = poObjectOf<CGeometryInstance>("FlatTest", hGeometry);
        return po ? pNewHandle(po->poDuplicate()) : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

FLAT_TEST bool FlatTest_bSharesContent(void* hA, void* hB)
{
    const std::shared_ptr<CGeometryInstance> poA = poObjectOf<CGeometryInstance>("FlatTest", hA);
    const std::shared_ptr<CGeometryInstance> poB = poObjectOf<CGeometryInstance>("FlatTest", hB);
    return poA && poB && poA->bSharesContent(poB.get());
}

// Gives the first solid of the assembly the comma-separated colour table; triangle t takes
// colour t modulo the table's size, except the last triangle, which takes the index nBad.
FLAT_TEST bool FlatTest_bSetTriangleColors(void* hAssembly, const char* szColors, unsigned nBad)
{
    const std::shared_ptr<CAssemblyInstance> po = poObjectOf<CAssemblyInstance>("FlatTest", hAssembly);
    if (!po || po->poAssembly()->nSolidCount() == 0)
        return false;
    po->MakeContentWritable();
    CSolid& oSolid = *po->poAssembly()->apoSolids()[0];
    const QStringList astr = QString::fromUtf8(szColors).split(',');
    oSolid.aTriangleColors.assign(astr.begin(), astr.end());
    oSolid.aTriangleColorIndices.resize(oSolid.nTriangleCount());
    for (uint32_t t = 0; t < oSolid.nTriangleCount(); ++t)
        oSolid.aTriangleColorIndices[t] = t + 1 == oSolid.nTriangleCount() ? nBad : uint32_t(t % astr.size());
    return true;
}

// The sampler's points: their number, and the largest difference of a point's distance from
// the centre to the radius.
FLAT_TEST int FlatTest_nSamplerPoints(void* hSampler, float fRadius, float* pfMaxError)
{
    const std::shared_ptr<CParametricSampler> po = poObjectOf<CParametricSampler>("FlatTest", hSampler);
    *pfMaxError = -1;
    if (!po || !po->poCloud())
        return 0;
    float fMax = 0;
    for (const COrientedPointCloud::SPoint& o : po->poCloud()->m_aPoints)
        fMax = std::max(fMax, std::fabs(std::sqrt(o.vecPosition.rLengthSqr()) - fRadius));
    *pfMaxError = fMax;
    return int(po->poCloud()->m_aPoints.size());
}

// The project's printer becomes printer i of the family in the profile file (its default
// material); false when the file gives no such printer.
FLAT_TEST bool FlatTest_bUsePrinterFromFile(const char* szPath, int iPrinter)
{
    const std::shared_ptr<CPrinterFamily> poFamily = CPrinterFamily::poLoadFile(QString::fromUtf8(szPath));
    if (!poFamily || iPrinter < 0 || size_t(iPrinter) >= poFamily->m_apxPrinters.size())
        return false;
    CProject::SPrintingSetup oSetup = CProject::oGlobal().oPrintingSetup();
    oSetup.poPrinter = poFamily->poPrinter(size_t(iPrinter));
    oSetup.poMaterial = oSetup.poPrinter->poDefaultMaterial();
    CProject::oGlobal().SetPrintingSetup(oSetup);
    return true;
}

// The project's printer becomes the one printer of a family read from no profile, as the
// loader makes it when no profile loads.
FLAT_TEST void FlatTest_UseFallbackPrinter()
{
    auto poFamily = std::make_shared<CPrinterFamily>();
    poFamily->m_apxPrinters.push_back(std::make_unique<CPrinter>(poFamily.get()));
    poFamily->m_apxPrinters.back()->EnsureDefaultMaterial();
    CProject::SPrintingSetup oSetup = CProject::oGlobal().oPrintingSetup();
    oSetup.poPrinter = poFamily->poPrinter(0);
    oSetup.poMaterial = oSetup.poPrinter->poDefaultMaterial();
    CProject::oGlobal().SetPrintingSetup(oSetup);
}

FLAT_TEST int FlatTest_nPreviews()
{
    const CProject::CReadAccessPreviewGeometry oAccess(&CProject::oGlobal());
    return int(oAccess.aPreviewGeometry().size());
}

// The project recipe's returns: their number, and the items of entry i (0 for an empty one).
FLAT_TEST int FlatTest_nProjectReturns()
{
    return int(CProject::oGlobal().oRecipe().poReadReturns(__FILE__, __LINE__)->oReturns().size());
}

FLAT_TEST int FlatTest_nProjectReturnItems(int i)
{
    const auto poAccess = CProject::oGlobal().oRecipe().poReadReturns(__FILE__, __LINE__);
    const COperandVector& a = poAccess->oReturns();
    if (i < 0 || size_t(i) >= a.size() || !a[size_t(i)])
        return 0;
    return int(a[size_t(i)]->m_apoItems.size());
}

// Whether the recipe's override of the key is the value (an empty value: no override).
FLAT_TEST bool FlatTest_bOverrideIs(const char* szKey, const char* szValue)
{
    const QString strNone = QStringLiteral("\x01none");
    const QString str =
        CProject::oGlobal().oRecipe().strOverriddenProperty(QString::fromUtf8(szKey), strNone);
    const QString strValue = QString::fromUtf8(szValue);
    return strValue.isEmpty() ? str == strNone : str == strValue;
}

FLAT_TEST void FlatTest_StartRecipeThread()
{
    CProject::oGlobal().StartRecipeThread();
}

// Undoes the project's last step on the calling thread (nothing on a temporary step).
FLAT_TEST void FlatTest_UndoProject()
{
    CProject::oGlobal().Undo(YActionStack::nRunOnCaller);
    CProject::oGlobal().WaitUntilIdle();
}

FLAT_TEST void FlatTest_RedoProject()
{
    CProject::oGlobal().Redo(YActionStack::nRunOnCaller);
    CProject::oGlobal().WaitUntilIdle();
}
