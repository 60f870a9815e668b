/*
 * Turns a mesh with material names into a density field whose surface is moved by a different
 * distance per material. The whole mesh is voxelized once as the base field; then, for each
 * distinct offset in ascending order, the sub-mesh of its materials is voxelized, grown by the
 * size of the offset and cut from or added to the base in place. Growth beyond one voxel goes
 * through COffset, which takes its operands by name, so a reserved operand of the recipe carries
 * the part there and back. The voxelizations share one voxel window.
 */
#include "Modelling/VariableOffsetMesh.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/InstanceConversion.h"
#include "Mesh/Assembly.h"
#include "Modelling/DensityLists.h"
#include "Modelling/Offset.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Kv
{

namespace
{
// The stored operand through which a material's part goes to the offset filter and comes
// back; names starting with "__" are the system's.
const QString s_strOffsetOperand = QStringLiteral("__density");

// The part of S grown further by fDistance units through the offset filter; S itself when
// the filter gives nothing new.
std::shared_ptr<CDensityField> poGrownByOffset(const std::shared_ptr<CDensityField>& poField, float fDistance,
                                               CRecipe* poRecipe, IYActionProgress* poProgress)
{
    // Calls the filter the way a recipe line would: denInput names the operand to read, __return0
    // the one to write. Both carry the same name, so a result takes the input's place in the
    // recipe's map.
    YEnvironment oOffsetArguments;
    oOffsetArguments.AddVariable(std::make_shared<YVariable>(QStringLiteral("fDistance"), double(fDistance)));
    auto poOperand = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
    poOperand->m_apoItems.push_back(std::make_shared<CDensityInstance>(poField, nullptr));
    poRecipe->m_oStoredOperands[s_strOffsetOperand] = poOperand;
    oOffsetArguments.AddVariable(
        std::make_shared<YVariable>(QStringLiteral("denInput"), s_strOffsetOperand));
    oOffsetArguments.AddVariable(
        std::make_shared<YVariable>(QStringLiteral("__return0"), s_strOffsetOperand));
    COffset().bProduceResult(oOffsetArguments, poRecipe, poProgress);
    // If the filter leaves the operand as it was, the comparison below finds the same field and
    // the input is returned; an operand without a density item ends the same way.
    std::shared_ptr<CDensityField> poResult = poField;
    if (std::shared_ptr<CDensityInstance> po = poRecipe->poGetDensityItem(s_strOffsetOperand, 0);
        po && po->poField() != poField)
        poResult = po->poField();
    // The temporary name must not stay behind in the recipe. The result outlives the erase because
    // poResult holds its own reference.
    poRecipe->m_oStoredOperands.erase(s_strOffsetOperand);
    return poResult;
}
} // namespace

KV_REGISTER_SHAPER(CVariableOffsetMesh, "VariableOffsetMesh", SHAPER_TYPE_FILTER);

TShaperParameterList CVariableOffsetMesh::aGetReturns()
{
    return aDensityReturnList();
}

QString CVariableOffsetMesh::strDescription()
{
    return YTr("Voxelizes a mesh while offsetting its triangles by different distances based on their "
               "materials and a dictionary file.\nNote that the input assembly has to have materials (i.e. "
               "be imported from an .OBJ file).\nThe dictionary file is a simple text file with color / "
               "offset pairs, one per line.") +
           strParameterLines();
}

std::map<QString, float> CVariableOffsetMesh::mapParseDictionary(const QByteArray& abText)
{
    const QString strText = QString::fromUtf8(abText);
    QStringList astrLines = strText.split(QLatin1Char('\n'));
    // A single piece means there was no line feed, so carriage returns are tried. Text with both
    // needs no special case: trimmed() drops the carriage return left at each line's end.
    if (astrLines.size() == 1)
        astrLines = strText.split(QLatin1Char('\r'));
    std::map<QString, float> mapOffsets;
    for (int i = 0; i < astrLines.size(); ++i)
    {
        const QString strLine = astrLines[i].trimmed();
        if (strLine.isEmpty())
            continue;
        // Splitting at the last separator lets a name contain blanks: "dark red 0.4" gives the key
        // "dark red" and the value 0.4.
        int iSplit = strLine.lastIndexOf(QLatin1Char(' '));
        if (iSplit < 0)
            iSplit = strLine.lastIndexOf(QLatin1Char('\t'));
        bool bOk = false;
        // Without a separator iSplit is -1, so mid(0) reads the whole line as the number, which is
        // then stored under an empty key.
        const float fValue = strLine.mid(iSplit + 1).toFloat(&bOk);
        // toFloat also accepts "inf" and "nan". An infinite offset would make the voxel window
        // unbounded, and a NaN would break the ordering of the set of values in bRun.
        if (!bOk || !std::isfinite(fValue))
        {
            YSetError(YTr("VariableOffsetMesh: Syntax error in offset dictionary at line ") +
                      QString::number(i + 1));
            continue;
        }
        mapOffsets[iSplit < 0 ? QString() : strLine.left(iSplit).trimmed()] = fValue;
    }
    return mapOffsets;
}

bool CVariableOffsetMesh::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CAssemblyInstance>& poInput = oCall[m_poInput];
    const QString& strPath = oCall[m_strDictionary];
    CRecipe* poRecipe = &oCall.oRecipe();
    const QByteArray abDictionary = oYLoadAsset(strPath);
    if (abDictionary.isEmpty())
    {
        YSetError(YTr("VariableOffsetMesh: error reading offset dictionary ") + strPath);
        return false;
    }
    const std::map<QString, float> mapOffsets = mapParseDictionary(abDictionary);

    // One window for every voxelization: the mesh's box grown by the largest growth.
    float fGrowth = 0;
    // Starting at 0 means negative offsets never enlarge the window: cutting outside the mesh's
    // own box would change nothing. Offsets of -2 and 0.5 grow the box by 0.5 on each side.
    for (const auto& [strKey, fValue] : mapOffsets)
        fGrowth = std::max(fGrowth, fValue);
    TYAxisAlignedBox<float> oBox = poInput->oFinalBBox();
    const TY3Vector<float> vecGrowth(fGrowth, fGrowth, fGrowth);
    const CVoxelSize& oVoxelSize = poRecipe->m_oVoxelSize;
    TYIntegerBox<int> oVoxelBox(oVoxelSize.vecUnitsToVoxels(oBox.vecMin - vecGrowth) +
                                    TY3IntVector<int>(1, 1, 1),
                                oVoxelSize.vecUnitsToVoxels(oBox.vecMax + vecGrowth));

    std::shared_ptr<CDensityField> poField =
        oVoxelizeAssembly(poInput, poRecipe, poProgress, &oVoxelBox, 0.0f);
    if (!poField || poField->bIsEmpty())
    {
        YSetError(YTr("VariableOffsetMesh: Failed to voxelize input mesh"));
        return false;
    }

    // Shrinking materials first, then growing ones, each value's materials together.
    std::set<float> setValues;
    // An offset of practically zero needs no part of its own, since the base field already has
    // that material in place.
    for (const auto& [strKey, fValue] : mapOffsets)
        if (std::fabs(fValue) > 1e-6f)
            setValues.insert(fValue);
    const CGeometryInstance::STransform oTransform = poInput->oTransform();
    // The set iterates upwards, so negative values come first. If a union ran before a
    // subtraction, a shrinking neighbour could cut into material that had just been grown.
    for (const float v : setValues)
    {
        QStringList astrNames;
        for (const auto& [strKey, fValue] : mapOffsets)
            if (fValue == v)
                astrNames.append(strKey);
        std::shared_ptr<CAssembly> poPart = poInput->poAssembly()->poSubsetByColors(astrNames);
        if (!poPart || poPart->nSolidCount() == 0)
            continue;
        // The voxelizer grows the part by up to a voxel through the bias; the offset filter
        // does the rest.
        const float g = std::min(poField->oVoxelSize().m_fVoxelSize, std::fabs(v));
        auto poPartInstance = std::make_shared<CAssemblyInstance>(poPart);
        poPartInstance->SetTransform(oTransform, 0.0f);
        poPartInstance->SetBias(g);
        std::shared_ptr<CDensityField> poPartField =
            oVoxelizeAssembly(poPartInstance, poRecipe, poProgress, &oVoxelBox, 0.0f);
        if (!poPartField)
            return false;
        // With a voxel size of 0.1 and an offset of -0.35, g is 0.1 and the filter adds the other
        // 0.25; an offset of 0.05 is covered by the bias alone.
        if (std::fabs(v) > g + 1e-6f)
            poPartField = poGrownByOffset(poPartField, std::fabs(v) - g, poRecipe, poProgress);
        // The part was grown by the size of the offset in both cases; the sign decides whether it
        // is added or cut away.
        if (!poField->bBooleanOperation(poPartField, v > 0 ? BOOLEAN_UNION : BOOLEAN_DIFFERENCE, false))
            return false;
    }
    poField->Simplify(poProgress, false);
    // The booleans changed the field, so gradients from before them must not be taken as current.
    poField->m_bGradientsValid = false;
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poField, nullptr));
    return true;
}

} // namespace Kv
