#pragma once

// The import of 3MF files as one assembly of their meshes, in millimetres.

#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class COpen3MFFile : public TTypedShaper<COpen3MFFile>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<QString> m_strFileName{this, SFile{QStringLiteral("strFileName"), YTr("3MF file"), QString(),
                                              YTr("3MF format (3MF)"), QStringLiteral("*.3mf"), false}};
};

} // namespace Kv
