/*
 * Implements two shapers that look up an operand of the recipe by name, read an item of it and
 * turn its measurements into output. The first picks a helper by operand type; the helpers send
 * key and value strings through Line() to the run report, after which the shared CJSONSidecar is
 * written to the given path and cleared. The second derives an extent from the item's bounding box
 * and sets it as the project's print volume. The sidecar outlives a call, so each way out of the
 * first shaper clears it before returning.
 */
#include "Objects/PropertyReport.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldProperties.h"
#include "Framework/CallArguments.h"
#include "Framework/FileParameter.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeProject.h"
#include "Framework/ShaperParameter.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/JSONSidecar.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"
#include "UVMap/UVMap.h"

#include <algorithm>
#include <cfloat>
#include <initializer_list>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CCalculateProperties, "CalculateProperties", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CAdjustPrintVolume, "AdjustPrintVolume", SHAPER_TYPE_OUTPUT);

// Replaces the kinds accepted by the first parameter in the list. This relies on the operand being
// declared before the other parameters, as m_strOperand is in both classes; a parameter declared
// ahead of it would receive the restriction instead.
void RestrictFirst(TShaperParameterList& apoParameters, std::initializer_list<const char*> aszKinds)
{
    // front() on an empty vector is undefined, so an empty list is left as it is.
    if (apoParameters.empty())
        return;
    std::vector<QString>& astr = apoParameters.front()->astrAllowedTypes;
    astr.clear();
    for (const char* sz : aszKinds)
        astr.push_back(QLatin1String(sz));
}

void SetGlobalMessage(const char* szVariable, const QString& strText)
{
    YRunReport::oCurrent().Report(QLatin1String(szVariable), strText);
}

// One property line to the build report, which listens to "Info".
void Line(const QString& strKey, const QString& strValue)
{
    SetGlobalMessage("Info", strKey + strValue);
}

// Six significant digits, switching to an exponent for large or tiny values: 0.5 gives "0.5" and
// 1234567 gives "1.23457e+06".
QString strG6(double d)
{
    return QString::number(d, 'g', 6);
}

// Joins the components with commas and no blanks, so (1, 2.5, 0) becomes "1,2.5,0". The casts to
// double are required: %g reads a double from the variable arguments, and an integer component
// passed as it is would be undefined behaviour.
template <typename T> QString str3(const TY3Vector<T>& v)
{
    return QString::asprintf("%g,%g,%g", double(v.x), double(v.y), double(v.z));
}

QString str2(float a, float b)
{
    return QString::asprintf("%g,%g", double(a), double(b));
}

QString strBool(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// False when the calculation was stopped.
bool bDensityLines(CDensityField& oField, IYActionProgress* poProgress)
{
    // The measurement runs before the first line is sent, so a stopped one leaves no density lines
    // behind.
    const std::shared_ptr<CDensityField::CProperties> poProperties = oField.oCalculateProperties(poProgress);
    if (!poProperties)
        return false;
    const CDensityField::CProperties& o = *poProperties;
    Line(QStringLiteral("VoxelField.VoxelsPerUnit:="), strG6(oField.oVoxelSize().m_fVoxelsPerUnit));
    Line(QStringLiteral("VoxelField.CenterOfMass:="), str3(o.vecCenterOfMass()));
    Line(QStringLiteral("VoxelField.Volume:="), strG6(o.dVolume()));
    // The mass is the volume times a fixed 1.25, whatever the operand's material: a volume of 8 is
    // reported as 10.
    Line(QStringLiteral("VoxelField.Mass:="), strG6(o.dVolume() * 1.25));
    Line(QStringLiteral("VoxelField.IsosurfaceArea:="), strG6(o.dIsosurfaceArea()));
    Line(QStringLiteral("VoxelField.FootprintArea:="), strG6(o.dFootprintArea()));
    Line(QStringLiteral("VoxelField.UniformMeshTriangles:="),
         QString::number(uint64_t(o.lnUniformMeshTriangles())));
    Line(QStringLiteral("VoxelField.Hash:="), oField.strContentHash());
    // The box keys carry a blank before ":=" in the lines scripts match; the report trims it.
    for (const auto& [szBox, oBox] : {std::pair{"IsoBoundingBox", oField.oIsoBoundingBox()},
                                      std::pair{"BoundingBox", oField.oBoundingBox()}})
    {
        // The numbers stand in the same order as the names in aszEnd, because k indexes both
        // arrays: k = 3 pairs vecMax.x with "MaxX", giving the key "VoxelField.IsoBoundingBox_MaxX
        // :=". Reordering one array means reordering the other. The values are voxel indices, not
        // lengths.
        const int an[6] = {oBox.vecMin.x, oBox.vecMin.y, oBox.vecMin.z,
                           oBox.vecMax.x, oBox.vecMax.y, oBox.vecMax.z};
        const char* aszEnd[6] = {"MinX", "MinY", "MinZ", "MaxX", "MaxY", "MaxZ"};
        for (int k = 0; k < 6; ++k)
            Line(QStringLiteral("VoxelField.%1_%2 :=").arg(QLatin1String(szBox), QLatin1String(aszEnd[k])),
                 QString::number(an[k]));
    }
    return true;
}

// Serves both meshes and lattices; the prefix, "Mesh" or "Lattice", is the sole difference between
// their keys.
void GeometryLines(const QString& strPrefix, CGeometryInstance& o)
{
    Line(strPrefix + QStringLiteral(".FileName:="), o.strFileName());
    Line(strPrefix + QStringLiteral(".Hash:="), o.strHash());
    Line(strPrefix + QStringLiteral(".ContentHash:="), o.strContentHash());
    Line(strPrefix + QStringLiteral(".Position:="), str3(o.vecPosition()));
    Line(strPrefix + QStringLiteral(".Rotation:="), str3(o.vecRotation()));
    Line(strPrefix + QStringLiteral(".Scale:="), str3(o.vecScale()));
    Line(strPrefix + QStringLiteral(".ShrinkageComp:="), str3(o.vecShrinkageComp()));
    Line(strPrefix + QStringLiteral(".PostOffset:="), str3(o.vecPostOffset()));
    Line(strPrefix + QStringLiteral(".PostZRotation:="), strG6(o.fPostZRotation()));
    Line(strPrefix + QStringLiteral(".VoxelizationBias:="), strG6(o.fBias()));
}

void MapLines(const CUVMap& o)
{
    Line(QStringLiteral("Map.Hash:="), o.strHash());
    Line(QStringLiteral("Map.Rotation:="), strG6(o.fRotation()));
    Line(QStringLiteral("Map.Size:="), str2(o.vecSize().x, o.vecSize().y));
    Line(QStringLiteral("Map.AbsoluteOrigin:="), str3(o.vecAbsoluteOrigin()));
    Line(QStringLiteral("Map.bAbsoluteOrigin:="), strBool(o.bAbsoluteOrigin()));
    Line(QStringLiteral("Map.EffectiveOrigin:="), str3(o.vecEffectiveOrigin()));
    Line(QStringLiteral("Map.Origin:="), str3(o.vecOrigin()));
    Line(QStringLiteral("Map.Direction:="), str3(o.vecDirection()));
    Line(QStringLiteral("Map.EffectiveUp:="), str3(o.vecEffectiveUp()));
    Line(QStringLiteral("Map.Up:="), str3(o.vecUp()));
    Line(QStringLiteral("Map.UVOffset:="), str2(o.vecOffset().x, o.vecOffset().y));
    Line(QStringLiteral("Map.bFitted:="), strBool(o.bFitted()));
    Line(QStringLiteral("Map.bHeightPercent:="), strBool(o.bHeightPercent()));
    Line(QStringLiteral("Map.bWidthPercent:="), strBool(o.bWidthPercent()));
    Line(QStringLiteral("Map.bInvert:="), strBool(o.bInvert()));
    Line(QStringLiteral("Map.bIsPersistent:="), strBool(o.bFromFile));
    // The stored integer is scaled by 65535 to a fraction, so 65535 is reported as 1 and 13107 as
    // 0.2.
    Line(QStringLiteral("Map.BackgroundValue:="), strG6(double(o.m_usBackground) / 65535.0));
    Line(QStringLiteral("Map.BlurRadius:="), strG6(o.fBlurRadius()));
    Line(QStringLiteral("Map.EdgeFeather:="), strG6(o.fEdgeFeather()));
    // The channel is written as the number of its enum value, so renumbering that enum would
    // change the reports.
    Line(QStringLiteral("Map.Channel:="), QString::number(int(o.eSourceChannel())));
    // The spelling of the two repeat keys is what reports have always carried.
    Line(QStringLiteral("Map.bRepeeatU:="), strBool(o.bRepeatU()));
    Line(QStringLiteral("Map.bRepeeatV:="), strBool(o.bRepeatV()));
}
} // namespace

// ---- CalculateProperties ----

void CCalculateProperties::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList&)
{
    // These kinds mirror the cases of the switch in bRun(); a kind added here without a case there
    // would end in the "not yet supported" warning.
    RestrictFirst(apoParameters, {"assembly", "lattice", "density", "map"});
}

QString CCalculateProperties::strDescription()
{
    return YTr("Calculate properties of the operand and write them to a Json file.") + strParameterLines();
}

// Gathers the lines for one operand, then writes and clears the report. An unknown operand or an
// unsupported type still leads to a written file and a successful call; a stopped density
// measurement and a failed write are what make it return false.
bool CCalculateProperties::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const QString& strShaper = oCall.strShaper();
    const QString& strOperand = oCall[m_strOperand];
    const QString& strPath = oCall[m_strPath];
    const bool bVerbose = oCall[m_bVerbose];
    const YEnvironment& oArguments = oCall.oArguments();

    CJSONSidecar& oReport = CJSONSidecar::oInstance();
    const std::shared_ptr<IOperand> poOperand = oCall.oRecipe().poFindOperand(strOperand);
    if (!poOperand)
        SetGlobalMessage("Warning", strShaper + QStringLiteral(": Operand ") + strOperand +
                                        QStringLiteral(" not found."));
    else
    {
        const std::shared_ptr<IOperand::IItem> poItem = poReadListItem(*poOperand, oArguments);
        switch (poOperand->eOperandType())
        {
        case IOperand::OPERAND_TYPE_DENSITY:
            // An item of another class, a null item or an instance without a field adds no lines,
            // and the report is still written.
            if (const auto po = std::dynamic_pointer_cast<CDensityInstance>(poItem); po && po->poField())
                if (!bDensityLines(*po->poField(), poProgress))
                {
                    // A stopped measurement is no report: nothing is written.
                    oReport.Clear();
                    return false;
                }
            break;
        case IOperand::OPERAND_TYPE_ASSEMBLY:
        case IOperand::OPERAND_TYPE_LATTICE:
            // Assemblies and lattices are both read as CGeometryInstance, hence the shared case;
            // the operand type is asked again just to choose the prefix.
            if (const auto po = std::dynamic_pointer_cast<CGeometryInstance>(poItem))
                GeometryLines(poOperand->eOperandType() == IOperand::OPERAND_TYPE_ASSEMBLY
                                  ? QStringLiteral("Mesh")
                                  : QStringLiteral("Lattice"),
                              *po);
            break;
        case IOperand::OPERAND_TYPE_MAP:
            // The emptiness test has to come first, since front() on an empty list is undefined. A
            // map operand without items adds no lines.
            if (const auto po = poOperand->m_apoItems.empty()
                                    ? nullptr
                                    : std::dynamic_pointer_cast<CUVMap>(poOperand->m_apoItems.front()))
                MapLines(*po);
            break;
        default:
            SetGlobalMessage("Warning", strShaper + QStringLiteral(": Operand type of ") + strOperand +
                                            QStringLiteral(" type not yet supported."));
            break;
        }
    }
    // The result is kept rather than tested at once, so that the report is cleared after a failed
    // write as well as after a good one. Otherwise its lines would turn up in the next call's
    // file.
    const bool bWritten = oReport.bWrite(strPath, bVerbose);
    oReport.Clear();
    if (!bWritten)
    {
        YSetError(strShaper + QStringLiteral(": Error writing ") + strPath);
        return false;
    }
    return true;
}

// ---- AdjustPrintVolume ----

void CAdjustPrintVolume::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList&)
{
    // Maps are left out here because bRun() has no case that takes an extent from one.
    RestrictFirst(apoParameters, {"assembly", "lattice", "density"});
}

QString CAdjustPrintVolume::strDescription()
{
    return YTr("Adjusts the print volume to fit the bounding box of the operand.");
}

// Sets the print volume from the item's box. Every path returns true: a missing operand, a missing
// project or an item that cannot be measured leaves the volume unchanged without failing the
// recipe.
bool CAdjustPrintVolume::bRun(const CCall& oCall, IYActionProgress*)
{
    const float f = oCall[m_fScaleFactor];
    const std::shared_ptr<IOperand> poOperand = oCall.oRecipe().poFindOperand(oCall[m_strOperand]);
    IRecipeProject* poProject = IRecipeProject::poGlobal();
    if (!poOperand || !poProject)
        return true;
    const std::shared_ptr<IOperand::IItem> poItem = poReadListItem(*poOperand, oCall.oArguments());
    switch (poOperand->eOperandType())
    {
    case IOperand::OPERAND_TYPE_DENSITY:
        if (const auto po = std::dynamic_pointer_cast<CDensityInstance>(poItem); po && po->poField())
        {
            const CDensityField& oField = *po->poField();
            // This box counts voxels, so each side is multiplied by the voxel size as well as by
            // the factor, after half a voxel is added. With x from 0 to 100, a voxel size of 0.5
            // and a factor of 2, the width is 100.5 * 0.5 * 2 = 100.5.
            const TYIntegerBox<int> oBox = oField.oBoundingBox();
            const float s = oField.oVoxelSize().m_fVoxelSize;
            poProject->SetPrintVolume(
                TY3Vector<float>((float(oBox.vecMax.x - oBox.vecMin.x) + 0.5f) * s * f,
                                 (float(oBox.vecMax.y - oBox.vecMin.y) + 0.5f) * s * f,
                                 (float(oBox.vecMax.z - oBox.vecMin.z) + 0.5f) * s * f));
        }
        break;
    case IOperand::OPERAND_TYPE_ASSEMBLY:
    case IOperand::OPERAND_TYPE_LATTICE:
        if (const auto po = std::dynamic_pointer_cast<CGeometryInstance>(poItem))
        {
            // This box is already in lengths, so the factor alone is applied: a side from 10 to 30
            // with a factor of 1.5 gives 30. The position of the item drops out, as just the
            // differences are used.
            const TYAxisAlignedBox<float> oBox = po->oPostFinalBBox();
            poProject->SetPrintVolume(TY3Vector<float>((oBox.vecMax.x - oBox.vecMin.x) * f,
                                                       (oBox.vecMax.y - oBox.vecMin.y) * f,
                                                       (oBox.vecMax.z - oBox.vecMin.z) * f));
        }
        break;
    default:
        break;
    }
    return true;
}

} // namespace Kv
