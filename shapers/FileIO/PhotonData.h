#pragma once

// The Photon export of a density field with the project's printer and material: reads every
// machine and exposure figure from the profiles and the two previews from the project display,
// and hands them to the file writer (SliceFiles/PhotonFile.h), which knows the format.

#include "DensityField/DensityField.h"
#include "SliceFiles/PhotonFile.h"

#include <QByteArray>

#include <memory>

class IYActionProgress;

namespace Kv
{

class IPrintProfiles;

class CPhotonData
{
public:
    static constexpr int nHeaderSize = PhotonFile::nHeaderSize;
    static constexpr int nLargePreviewOffset = PhotonFile::nLargePreviewOffset;
    static constexpr int nSmallPreviewOffset = PhotonFile::nSmallPreviewOffset;
    static constexpr int nParametersOffset = PhotonFile::nParametersOffset;
    static constexpr int nLayerTableOffset = PhotonFile::nLayerTableOffset;
    static constexpr int nRecordSize = PhotonFile::nRecordSize;

    // The output file; it is written beside its target and renamed over it once whole.
    explicit CPhotonData(const QString& strFileName);

    // Writes the whole file from the field, the printer and material (null: every setting
    // at its default), the printing profile and the layer thickness (units); false with the
    // reason in the error report.
    bool bSaveDensityField(const std::shared_ptr<CDensityField>& poField, const IPrintProfiles* poProfiles,
                           const QString& strPrintingProfile, double dLayerThickness,
                           IYActionProgress* poProgress);

    // The file's figures read from the printer and material (null: the format's defaults).
    static PhotonFile::SSettings oSettings(const IPrintProfiles* poProfiles,
                                           const QString& strPrintingProfile, double dLayerThickness);
    // Both previews from the project display; zero pixels without one.
    static void GenerateThumbnails(PhotonFile::SSettings& oSettings);
    // One square picture from the project display (16-bit pixels); false without one.
    static bool GenerateThumbnail(QByteArray* pabPixels, int nSize);

    static QByteArray abRunLengths(const QByteArray& abBMP) { return PhotonFile::abRunLengths(abBMP); }

private:
    QString m_strFileName;
};

} // namespace Kv
