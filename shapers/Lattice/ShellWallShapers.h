#pragma once

// The side wall of an object's cylindrical shell, unwrapped as ShellLattice unwraps it:
// ShellSolid a solid band of given thickness inside the wall (a density field limited to
// the object), ShellSurface the wall surface offset inward (an open mesh), ShellBoundary the
// wall's lower and upper edges (two lattices of zero-radius polylines).

#include "Framework/Shaper.h"
#include "Math/Vector3.h"

#include <memory>

namespace Kv
{

class CMeshIOData;

class CShellSolid : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress) override;

    // Appends three vertices of their own (tagged with their creation index) and one
    // triangle over them; the mesh clean-up welds shared corners later.
    static void AddTriangle(const std::shared_ptr<CMeshIOData>& poMesh, const TY3Vector<float>& a,
                            const TY3Vector<float>& b, const TY3Vector<float>& c);
};

class CShellSurface : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress) override;
};

class CShellBoundary : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress) override;
};

} // namespace Kv
