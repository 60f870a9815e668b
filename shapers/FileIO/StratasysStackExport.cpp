/*
 * Writes a coloured density field as a stack of layer images. bRun turns the dithering text into a
 * flag and passes the fetched arguments to bWriteStack, which code that already holds the fields
 * can also call directly. That method fills the writer's settings and starts the writer on the
 * global thread pool.
 */
#include "FileIO/StratasysStackExport.h"

#include "Concurrency/ThreadPool.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SliceFiles/ColorLayerStack.h"

namespace Kv
{

KV_REGISTER_SHAPER(CExportVoxelsToStratasysStack, "ExportVoxelsToStratasysStack", SHAPER_TYPE_OUTPUT);

bool CExportVoxelsToStratasysStack::bRun(const CCall& oCall, IYActionProgress*)
{
    const QString& strDithering = oCall[m_strDithering];
    bool bDiffusion = false;
    // The whole word must match, in any letter case; an empty text equals neither word and is
    // refused like an unknown one.
    if (strDithering.compare(QLatin1String("diffusion"), Qt::CaseInsensitive) == 0)
        bDiffusion = true;
    else if (strDithering.compare(QLatin1String("ordered"), Qt::CaseInsensitive) != 0)
    {
        YSetError(YTr("ExportVoxelsToStratasysStack: Unknown dithering type: ") + strDithering);
        return false;
    }
    return bWriteStack(oCall[m_poInput]->poField(), oCall[m_poColors], oCall[m_strFileName],
                       oCall[m_fLayerThickness], bDiffusion, oCall[m_strMaterials]);
}

// Both fields must be non-null, as they are dereferenced for the writer.
bool CExportVoxelsToStratasysStack::bWriteStack(const std::shared_ptr<CDensityField>& poField,
                                                const std::shared_ptr<TColorField>& poColorField,
                                                const QString& strFileName, float fLayerThickness,
                                                bool bDiffusion, const QString& strMaterials)
{
    ColorLayerStack::SSettings oSettings;
    oSettings.fLayerThickness = fLayerThickness;
    oSettings.bDiffusion = bDiffusion;
    // The palette comes first because the writer reads the same settings; a refused material list
    // ends the call before any layer is written.
    return ColorLayerStack::bSetPalette(strMaterials, oSettings) &&
           ColorLayerStack::bWrite(*poField, *poColorField, strFileName, oSettings, *YThreadPool::poGlobal());
}

} // namespace Kv
