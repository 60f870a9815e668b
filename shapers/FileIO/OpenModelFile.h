#pragma once

// The import of model files: meshes (STL, OBJ), the engine's own mesh and lattice archives,
// DXF lines, lattice XML and point files, chosen by the file's suffix.

#include "Framework/Shaper.h"

namespace Kv
{

class COpenModelFile : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_CREATION; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

    // The path the import reads: the given one when a file exists there, else the file of
    // the same name in the script folder when there is one there.
    static QString strResolvePath(const QString& strPath);
};

} // namespace Kv
