// The density field's layer file members, kept for their callers: the writers are the free
// functions of SliceFiles/LayerFiles.h.
#include "DensityField/DensityField.h"
#include "SliceFiles/LayerFiles.h"

namespace Kv
{

// The arguments go on in the same order, and the writer's result is the caller's result; this
// member adds no check of its own.
bool CDensityField::bSaveToImageStack(const QString& strPath, const TY3Vector<float>& vecPrintVolume,
                                      const TY2IntVector<int>& vecOpticalResolution, double dLayerThickness,
                                      bool bPNG, bool bZip, int iPixelFormat,
                                      IYActionProgress* poProgress) const
{
    return SliceFiles::bWriteImageStack(*this, strPath, vecPrintVolume, vecOpticalResolution, dLayerThickness,
                                        bPNG, bZip, iPixelFormat, poProgress);
}

bool CDensityField::bSaveToSVXFile(const QString& strPath, IYActionProgress* poProgress) const
{
    return SliceFiles::bWriteSVX(*this, strPath, poProgress);
}

bool CDensityField::bSaveToCLIFile(const QString& strPath, const TY3Vector<float>& vecPrintVolume,
                                   double dLayerThickness, IYActionProgress* poProgress, bool bASCII) const
{
    // The writer checks the thickness and the layer count before it creates its file handler, so a
    // thickness of 0 is refused before the output is touched.
    return SliceFiles::bWriteCLI(*this, strPath, vecPrintVolume, dLayerThickness, poProgress, bASCII);
}

bool CDensityField::bSaveToSLIFile(const QString& strPath, const TY3Vector<float>& vecPrintVolume,
                                   double dLayerThickness, IYActionProgress* poProgress) const
{
    // Besides the thickness, the writer refuses a top above 655.35 mm, as the index keeps heights
    // in 16 bits: 6554 layers of 0.1 mm would need 65540 steps of 0.01 mm.
    return SliceFiles::bWriteSLI(*this, strPath, vecPrintVolume, dLayerThickness, poProgress);
}

} // namespace Kv
