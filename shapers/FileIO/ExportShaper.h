#pragma once

// What the export shapers share: the output kind with the export tag, their shared parameter
// declarations, the density-to-file export base, and progress in weighted steps.
//
// Exports use the file name as given (no extension added, no folder made) and replace an
// existing file only once its successor is written whole: every writer they call writes
// beside its target and renames.

#include "Framework/Shaper.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/TypedParameters.h"
#include "Runtime/ActionProgress.h"

#include <QString>

#include <memory>

namespace Kv
{

class CAssemblyInstance;
class CDensityInstance;

class CExportShaper : public IOutputShaper
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_EXPORT; }
};

namespace ExportParameters
{
// The "strFileName" parameter of an export, as a typed export declares it ("Output File").
SFile oOutputFile();
// The slice stacks' "strPixelFormat", a choice of the pixel formats' enumeration names.
SChoice oPixelFormat();
} // namespace ExportParameters

// An export of a density operand to a file (parameters "denInput", "strFileName"): both
// read and checked, then handed to bWrite. TSelf is the export's own class.
template <class TSelf> class TDensityFileExport : public TTypedShaper<TSelf, CExportShaper>
{
protected:
    virtual bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                        IYActionProgress* poProgress) = 0;

private:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) final
    {
        return bWrite(*oCall[m_poInput], oCall[m_strFileName], poProgress);
    }

    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<QString> m_strFileName{this, ExportParameters::oOutputFile()};
};

// An export's progress in steps over the handed progress (null: no reporting, no abort):
// reports 0 when made; Step(w) ends the step running and starts one of weight w; Finish
// reports the end of the last step. poStep is what a writer of the current step reports to.
class CExportSteps
{
public:
    explicit CExportSteps(IYActionProgress* poProgress);
    void Step(float fWeight);
    void Finish();
    // True when the handed progress asks to stop.
    bool bAborted() const;
    IYActionProgress* poStep() { return m_poProgress ? &m_oSteps : nullptr; }

private:
    IYActionProgress* m_poProgress;
    YComplexProgress m_oSteps;
};

} // namespace Kv
