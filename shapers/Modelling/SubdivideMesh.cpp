/*
 * Refines an assembly by repeated subdivision, each pass working on the output of the one before,
 * and returns it as a new instance built from the assembly alone, without the input's placement.
 */
#include "Modelling/SubdivideMesh.h"

#include "Framework/OperandParameters.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Runtime/Translation.h"

namespace Kv
{

KV_REGISTER_SHAPER(CSubdivideMesh, "SubdivideMesh", SHAPER_TYPE_FILTER);

TShaperParameterList CSubdivideMesh::aGetReturns()
{
    return {std::make_shared<CAssemblyParameter>(QString(), false)};
}

QString CSubdivideMesh::strDescription()
{
    return YTr("Subdivides a mesh by either turning each triangle into a Bezier triangle, with its curvature "
               "controlled by vertex normals, or using Catmull-Clark subdivision.") +
           strParameterLines();
}

bool CSubdivideMesh::bRun(const CCall& oCall, IYActionProgress*)
{
    // "bezier" compares equal and gives false; any other text selects Catmull-Clark.
    const bool bCatmullClark = oCall[m_strMethod].compare(QLatin1String("Bezier"), Qt::CaseInsensitive) != 0;
    std::shared_ptr<CAssembly> poAssembly = oCall[m_poInput]->poAssembly();
    // A pass that yields no assembly ends the loop, and the call then fails without a return.
    for (int i = 0; i < oCall[m_iIterations] && poAssembly; ++i)
        poAssembly = poAssembly->poSubdivided(bCatmullClark);
    if (!poAssembly)
        return false;
    oCall.bAssignReturn(0, std::make_shared<CAssemblyInstance>(poAssembly));
    return true;
}

} // namespace Kv
