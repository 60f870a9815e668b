/*
 * Turns box sizes into OBJ text, OBJ text into an assembly by way of a temporary file, and node
 * pairs into a lattice, and runs a filter by name on such items. The runner fills a recipe with
 * two placeholder steps, wraps each input item in a stored operand, passes the arguments as
 * variables and reads the answer back from the operand named "result". Each run builds its own
 * recipe, so nothing carries over from one call to the next.
 */
#include "MeshFixtures.h"

#include "Framework/RecipeStep.h"
#include "Framework/Shaper.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Kv;

namespace ModellingTest
{

std::shared_ptr<CAssembly> poAssemblyFromOBJ(const QByteArray& abOBJ)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("mesh.obj");
    QFile oFile(strPath);
    if (!oFile.open(QIODevice::WriteOnly) || oFile.write(abOBJ) != abOBJ.size())
        return nullptr;
    // Closing writes out what is still buffered before the loader opens the path by name. The
    // directory goes away with oDir on return, so the load has to happen inside this function.
    oFile.close();
    return CAssembly::poLoadFromFile(strPath, nullptr, CAssembly::eOpenMeshKeep, CAssembly::eNonManifoldKeep,
                                     CAssembly::eCavityFill, false);
}

QByteArray abBoxOBJ(float a, float b, float c, const QString (&astrMaterials)[6])
{
    QByteArray ab;
    // Bits 0, 1 and 2 of i choose the sign of x, y and z. For example i = 5 gives (+a/2, -b/2,
    // +c/2), which is OBJ vertex 6.
    for (int i = 0; i < 8; ++i)
        ab += QStringLiteral("v %1 %2 %3\n")
                  .arg(double((i & 1 ? 0.5f : -0.5f) * a))
                  .arg(double((i & 2 ? 0.5f : -0.5f) * b))
                  .arg(double((i & 4 ? 0.5f : -0.5f) * c))
                  .toLatin1();
    // Corners of each face, counter-clockwise seen from outside (OBJ indices from 1).
    const int aiFaces[6][4] = {{1, 5, 7, 3}, {2, 4, 8, 6}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 3, 4, 2}, {5, 6, 8, 7}};
    for (int f = 0; f < 6; ++f)
    {
        // A usemtl line stays in force until the next one, so an unnamed face gets the name
        // "plain" instead of inheriting the material of the face before it.
        ab += "usemtl " + (astrMaterials[f].isEmpty() ? QStringLiteral("plain") : astrMaterials[f]).toUtf8() + "\n";
        const int* q = aiFaces[f];
        // The quad is split along its first and third corners: {1, 5, 7, 3} becomes triangles 1 5
        // 7 and 1 7 3, which keeps the winding.
        ab += QStringLiteral("f %1 %2 %3\nf %1 %3 %4\n").arg(q[0]).arg(q[1]).arg(q[2]).arg(q[3]).toLatin1();
    }
    return ab;
}

std::shared_ptr<CLattice> poLatticeOf(const std::vector<std::pair<TY3Vector<float>, TY3Vector<float>>>& aNodes)
{
    auto po = std::make_shared<CLattice>();
    for (const auto& [vecPosition, vecDirection] : aNodes)
    {
        CLattice::SNode o;
        o.vecPosition = vecPosition;
        o.vecNormal = vecDirection;
        po->m_aNodes.push_back(o);
    }
    return po;
}

bool bRunOnOperands(const char* pszShaper, const std::map<QString, std::shared_ptr<IOperand::IItem>>& aInputs,
                    const std::map<QString, QString>& aArguments, std::shared_ptr<IOperand::IItem>* ppoResult,
                    float fVoxelsPerUnit)
{
    CRecipe oRecipe(QString(), fVoxelsPerUnit);
    oRecipe.m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
    oRecipe.m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
    oRecipe.m_iCurrentStep = 0;
    for (const auto& [strName, poItem] : aInputs)
    {
        // The operand takes its type from the item, so items of different kinds can be mixed in
        // one call; an item must not be null.
        auto poOperand = IOperand::poCreateForType(poItem->eOperandType());
        poOperand->m_apoItems.push_back(poItem);
        oRecipe.m_oStoredOperands[strName] = poOperand;
    }
    YEnvironment oCall;
    for (const auto& [strName, strText] : aArguments)
        oCall.AddVariable(std::make_shared<YVariable>(strName, strText));
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
    auto poShaper = std::dynamic_pointer_cast<IFilter>(IShaper::CFactory::poCreateByName(pszShaper));
    if (!poShaper)
        return false;
    const bool b = poShaper->bProduceResult(oCall, &oRecipe, nullptr);
    if (ppoResult)
    {
        // Cleared first, so a run that stores no result does not leave the caller's earlier item
        // in place.
        ppoResult->reset();
        if (const std::shared_ptr<IOperand> po = oRecipe.poFindOperand("result"); po && !po->m_apoItems.empty())
            *ppoResult = po->m_apoItems.front();
    }
    oRecipe.m_oSteps.clear();
    return b;
}

} // namespace ModellingTest
