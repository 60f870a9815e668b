#pragma once

// A density field as a Photon file, the layer-image format of resin printers: a fixed
// header, two preview images, the print parameters, a table of layer records and one
// run-length coded 1-bit image per layer and anti-aliasing level. The printer and material
// profiles supply the machine figures and exposure settings.
//
// The object is the output file, written beside its target and renamed over it once whole:
// a failed export leaves an earlier file as it was and no partial file.

#include "DensityField/DensityField.h"
#include "Runtime/SafeSaveFile.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

class IYActionProgress;

namespace Kv
{

class IPrintProfiles;

class CPhotonData : public YSafeSaveFile
{
public:
    static constexpr int nHeaderSize = 112;
    static constexpr int nLargePreviewOffset = 112;
    static constexpr int nSmallPreviewOffset = 28944;
    static constexpr int nParametersOffset = 36176;
    static constexpr int nLayerTableOffset = 36236;
    static constexpr int nRecordSize = 36;

    // Every field at its default; opens the file (checked by bSaveDensityField).
    explicit CPhotonData(const QString& strFileName);

    // Writes the whole file from the field, the printer and material (null: every setting
    // at its default), the printing profile and the layer thickness (units); false with the
    // reason in the error report.
    bool bSaveDensityField(const std::shared_ptr<CDensityField>& poField, const IPrintProfiles* poProfiles,
                           const QString& strPrintingProfile, double dLayerThickness, IYActionProgress* poProgress);

    // Header, previews and print parameters from the profiles, written from offset 0.
    void SaveHeaderToFile(unsigned int nLayers, const IPrintProfiles* poProfiles, const QString& strPrintingProfile,
                          double dLayerThickness);
    // Notes the current position as the layer table's and writes nLevels x nLayers empty
    // records.
    void SaveLayersDef(unsigned int nLevels, unsigned int nLayers);
    // The record of layer i and level j (from 1) into the table, the image at the file's end.
    void ProcessSlice(const QByteArray& abImage, unsigned int nLayer, unsigned int nLayers, unsigned int nLevel);
    void GenerateThumbnails();
    // One square picture from the project display (16-bit pixels); false without one.
    bool GenerateThumbnail(QByteArray* pabPixels, int nSize);
    // Renames the finished file over its target; false when anything failed.
    bool CloseFile();

    // The run bytes of a 1-bit BMP image: its stored rows walked backwards from the last
    // byte (top row first, each row right to left, filler bits first), every byte a run of
    // 1 to 125 equal pixels (bit 7 the value). Empty for bytes that are no BMP.
    static QByteArray abRunLengths(const QByteArray& abBMP);

    QByteArray m_abHeader;
    QByteArray m_abLargePreview;
    QByteArray m_abSmallPreview;
    QByteArray m_abParameters;
    QByteArray m_abRecord;

private:
    qint64 m_nLayerTable = nLayerTableOffset;
};

} // namespace Kv
