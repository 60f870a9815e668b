#include "Modelling/SubdivideMesh.h"

#include "Framework/ChoiceParameters.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Runtime/Translation.h"

namespace Kv
{

KV_REGISTER_SHAPER(CSubdivideMesh, "SubdivideMesh", SHAPER_TYPE_FILTER);

TShaperParameterList CSubdivideMesh::aGetParameters()
{
    const QStringList astrMethods{QStringLiteral("Bezier"), QStringLiteral("Catmull-Clark")};
    return {std::make_shared<CAssemblyParameter>(QStringLiteral("asmInput"), false),
            std::make_shared<CIntEditBoxParameter>(QStringLiteral("iIterations"), YTr("Number of iterations"), 0,
                                                   QString()),
            std::make_shared<CComboBoxParameter>(QStringLiteral("strMethod"), YTr("Method"), astrMethods,
                                                 astrMethods, QString(), QString(), QString(), QString())};
}

TShaperParameterList CSubdivideMesh::aGetReturns()
{
    return {std::make_shared<CAssemblyParameter>(QString(), false)};
}

QString CSubdivideMesh::strDescription()
{
    return YTr("Subdivides a mesh by either turning each triangle into a Bezier triangle, with its curvature "
               "controlled by vertex normals, or using Catmull-Clark subdivision.`asmInput` - input assembly to "
               "be subdivided.\n`iIterations` - how many times should each triangle be divided.\n`strMethod` - "
               "Bezier = use Bezier triangles, Catmull-Clark (or any other value) = use Catmull-Clark "
               "subdivision.");
}

bool CSubdivideMesh::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strName = strRegisteredName(*this);
    std::shared_ptr<CAssemblyInstance> poInput;
    int nIterations = 0;
    QString strMethod;
    if (!poRecipe || !poRecipe->bGetAssemblyArgument(oArguments, strName, QStringLiteral("asmInput"), poInput) ||
        !poRecipe->bGetIntArgument(oArguments, strName, QStringLiteral("iIterations"), nIterations, 1, 5) ||
        !poRecipe->bGetStringArgument(oArguments, strName, QStringLiteral("strMethod"), strMethod))
        return false;
    const bool bCatmullClark = strMethod.compare(QLatin1String("Bezier"), Qt::CaseInsensitive) != 0;
    std::shared_ptr<CAssembly> poAssembly = poInput->poAssembly();
    for (int i = 0; i < nIterations && poAssembly; ++i)
        poAssembly = poAssembly->poSubdivided(bCatmullClark);
    if (!poAssembly)
        return false;
    poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CAssemblyInstance>(poAssembly), true);
    return true;
}

} // namespace Kv
