#pragma once

// A density field as a Photon file, the layer-image format of resin printers: a fixed header,
// two preview images, the print parameters, a table of layer records and one run-length coded
// 1-bit image per layer and anti-aliasing level.
//
// The writer looks nothing up: the caller hands in every machine and exposure figure (read
// from its printer and material), the preview pictures and the layer thickness. The file is
// written beside its target and renamed over it once whole: a failed export leaves an earlier
// file as it was and no partial file.

#include "Math/IntVector2.h"
#include "Math/Vector3.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class IYActionProgress;

namespace Kv
{

class CDensityField;

namespace PhotonFile
{

inline constexpr int nHeaderSize = 112;
inline constexpr int nLargePreviewOffset = 112;
inline constexpr int nSmallPreviewOffset = 28944;
inline constexpr int nParametersOffset = 36176;
inline constexpr int nLayerTableOffset = 36236;
inline constexpr int nRecordSize = 36;
inline constexpr int nLargePreviewSide = 120;
inline constexpr int nSmallPreviewSide = 60;

// The figures the file carries, each at the value the format gives it when the printer or
// material names none.
struct SSettings
{
    TY3Vector<float> vecBed{68.04f, 120.96f, 140.0f}; // units
    TY2IntVector<int> vecResolution{1440, 2560};      // pixels
    float fExposureTime = 6.0f;
    float fBottomExposureTime = 50.0f;
    float fLightOffDelay = 6.5f;
    uint32_t nBottomLayers = 8;
    uint32_t nProjectionType = 1;
    // The printer's level count as it reads (not truncated): out of range above 256 or when
    // not finite; 0 and less slice one level.
    double dAntiAliasingLevel = 0;
    uint16_t nLightPWM = 255;
    uint16_t nBottomLightPWM = 255;
    // The print parameters block.
    float fBottomLiftDistance = 5.0f;
    float fBottomLiftSpeed = 65.0f;
    float fLiftingDistance = 5.0f;
    float fLiftingSpeed = 65.0f;
    float fRetractSpeed = 150.0f;
    float fBottomLightOffDelay = 0.0f;
    float fParameterLightOffDelay = 6.5f;
    uint32_t nParameterBottomLayers = 8;
    // The two previews' 16-bit pixels (side x side x 2 bytes); what they lack stays 0.
    QByteArray abLargePreview;
    QByteArray abSmallPreview;
};

// A number from a printer or material as an integer field of the file: truncated toward 0,
// 0 when it is no finite number.
uint32_t nTruncated(double d);

// Writes the whole file: one layer every layer thickness (units) from the iso bounding box's
// floor, each framed to the bed (X and Y, centred on the origin) and drawn onto the
// resolution. False with the reason in the error report ("Error opening output file: ...",
// "Error writing output file: ...").
bool bWrite(const CDensityField& oField, const QString& strPath, const SSettings& oSettings,
            double dLayerThickness, IYActionProgress* poProgress);

// The run bytes of a 1-bit BMP image: its stored rows walked backwards from the last byte (top
// row first, each row right to left, filler bits first), every byte a run of 1 to 125 equal
// pixels (bit 7 the value). Empty for bytes that are no BMP.
QByteArray abRunLengths(const QByteArray& abBMP);

} // namespace PhotonFile
} // namespace Kv
