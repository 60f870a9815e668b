#pragma once

// Voxelizes a mesh whose triangles carry material names, moving each material's surface
// by its own distance from a text dictionary of "name offset" lines: the parts of growing
// materials are united with the voxelized mesh, those of shrinking ones subtracted.

#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

#include <QString>

#include <map>

namespace Kv
{

class CVariableOffsetMesh : public TTypedShaper<CVariableOffsetMesh>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // The dictionary of a file's bytes: lines split at line feeds (at carriage returns when
    // there is no line feed), trimmed; the value after the last blank (else the last tab),
    // the key before it, trimmed. A line whose value does not read is reported with its
    // number and skipped; a later line replaces an earlier one of the same key.
    static std::map<QString, float> mapParseDictionary(const QByteArray& abText);

protected:
    // Stores the field, unplaced (the input's placement is applied by the voxelization), as
    // result 0.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CAssemblyInstance> m_poInput{this, SAssemblyInput{QStringLiteral("asmInput")},
                                        SDocLine{YTr("the input assembly to be voxelized and offset.")}};
    TParam<QString> m_strDictionary{this,
                                    SFile{QStringLiteral("strOffsetDictionary"), YTr("Offset dictionary"),
                                          QString(), QString(), QString(), false},
                                    SDocLine{YTr("text file with colors and their assigned offsets.")}};
};

} // namespace Kv
