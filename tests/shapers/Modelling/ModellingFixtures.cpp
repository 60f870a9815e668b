/*
 * Builds density fields from functions of the voxel index, reads them back as value lists or
 * inside counts, and runs a filter by name on density inputs. The distance functions give voxels,
 * which tDensityOfDistance turns into the 16-bit values that poFieldOf stores. The runner stores
 * the inputs in a recipe, its own or the caller's, calls the filter and fetches the item stored as
 * "result". A caller's recipe keeps its operands after a run, but its steps are cleared.
 */
#include "ModellingFixtures.h"

#include "DensityField/ZSlice.h"
#include "Framework/RecipeStep.h"
#include "Framework/Shaper.h"
#include "GeometryInstance/Operand.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <algorithm>
#include <cmath>

using namespace Kv;

namespace ModellingTest
{

// Rounds to the nearest integer and clamps before the cast, as converting a double outside the
// target range is undefined. Distance 0 gives 32768 and 1 gives 51686, while 2 would give 70604
// and becomes 65535, and -2 becomes 0.
unsigned short tDensityOfDistance(double dVoxels)
{
    return (unsigned short)std::clamp(std::floor(32768.0 + dVoxels * 18918.0 + 0.5), 0.0, 65535.0);
}

double dSphere(int x, int y, int z, double r, double c)
{
    return r - std::sqrt((x + 0.5 - c) * (x + 0.5 - c) + (y + 0.5 - c) * (y + 0.5 - c) +
                         (z + 0.5 - c) * (z + 0.5 - c));
}

// The h values are half extents: with hx = 5 and c = 0, voxel x = 4 has its centre at 4.5 and lies
// 0.5 inside the +x face. Outside near an edge this is not the Euclidean distance.
double dBox(int x, int y, int z, double hx, double hy, double hz, double c)
{
    return std::min({hx - std::abs(x + 0.5 - c), hy - std::abs(y + 0.5 - c), hz - std::abs(z + 0.5 - c)});
}

std::vector<unsigned short> atValues(const CDensityField& oField, const TYIntegerBox<int>& w)
{
    std::vector<unsigned short> a;
    for (int z = w.vecMin.z; z < w.vecMax.z; ++z)
        for (int y = w.vecMin.y; y < w.vecMax.y; ++y)
            for (int x = w.vecMin.x; x < w.vecMax.x; ++x)
                a.push_back(oField.tGetValue({x, y, z}));
    return a;
}

std::shared_ptr<CDensityField> poFieldOf(int n, float fVoxelsPerUnit,
                                         const std::function<unsigned short(int, int, int)>& fnDensity)
{
    auto po =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {n, n, n}), CVoxelSize(fVoxelsPerUnit));
    // The field starts at zero, so the loop below writes only the nonzero densities.
    po->Clear(0);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (const unsigned short t = fnDensity(x, y, z); t != 0)
                    po->bSetValue({x, y, z}, t);
    po->Simplify(nullptr, false);
    return po;
}

uint64_t nInside(const CDensityField& oField)
{
    uint64_t n = 0;
    const TYIntegerBox<int> w = oField.oDataWindow();
    for (int z = w.vecMin.z; z < w.vecMax.z; ++z)
    {
        auto poSlice = oField.oGetSlice(z, nullptr, false);
        for (int y = w.vecMin.y; y < w.vecMax.y; ++y)
        {
            // Rows are asked for by their y in the field, but values are read from offset 0, so
            // p[0] belongs to x = vecMin.x.
            const unsigned short* p = poSlice->ptRow(y);
            for (int x = 0; x < w.vecMax.x - w.vecMin.x; ++x)
                n += p[x] >= 0x8000;
        }
    }
    return n;
}

bool bRunShaper(const char* pszShaper, const std::map<QString, std::shared_ptr<CDensityInstance>>& aInputs,
                const std::map<QString, QString>& aArguments, std::shared_ptr<CDensityInstance>* ppoResult,
                float fRecipeVoxelsPerUnit, IYActionProgress* poProgress, CRecipe* poGivenRecipe)
{
    CRecipe oOwnRecipe(QString(), fRecipeVoxelsPerUnit);
    // With a given recipe its own voxel size applies and fRecipeVoxelsPerUnit has no effect on the
    // run.
    CRecipe& oRecipe = poGivenRecipe ? *poGivenRecipe : oOwnRecipe;
    // A later step names the result, so the assignment keeps it.
    oRecipe.m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
    oRecipe.m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
    oRecipe.m_iCurrentStep = 0;
    for (const auto& [strName, poInstance] : aInputs)
    {
        auto poOperand = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
        poOperand->m_apoItems.push_back(poInstance);
        oRecipe.m_oStoredOperands[strName] = poOperand;
    }
    YEnvironment oCall;
    for (const auto& [strName, strText] : aArguments)
        oCall.AddVariable(std::make_shared<YVariable>(strName, strText));
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
    // A reused recipe may still hold the result of an earlier run, which a failing shaper would
    // otherwise appear to return. This comes after the inputs are stored, so an input must not be
    // named "result".
    oRecipe.m_oStoredOperands.erase("result");
    auto poShaper = std::dynamic_pointer_cast<IFilter>(IShaper::CFactory::poCreateByName(pszShaper));
    if (!poShaper)
        return false;
    const bool b = poShaper->bProduceResult(oCall, &oRecipe, poProgress);
    // Fetched whatever the shaper answered, so a test can check that a failed run left no result.
    if (ppoResult)
        *ppoResult = oRecipe.poGetDensityItem("result", 0);
    oRecipe.m_oSteps.clear();
    return b;
}

} // namespace ModellingTest
