#pragma once

// A print job as a zip archive of slice images, texts and screenshots, for printers that
// take such archives; apps choose the entry names and contents. Slices are rendered onto the
// printer's pixel grid (its optical resolution, grown by its image padding) over its print
// area, centred on voxel (0, 0) of the slice's plane.
//
// Entries may be added from several threads: every use of the archive holds the object's
// lock, slice encoding happens outside it. The archive is written beside its path and
// renamed over it when closed (also by the destructor).

#include "Archive/ZipWriter.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"

#include <QString>

#include <memory>
#include <mutex>

namespace Kv
{

class IPrintProfiles;

class CZippedFormat
{
public:
    // Opens the archive (the text goes to the zip writer as its password).
    CZippedFormat(const QString& strFileName, std::shared_ptr<IPrintProfiles> poPrinter,
                  const QString& strPassword = QString());

    bool bIsOpen() const;
    // The slice as a PNG or BMP image (by the name's ending, any case) in the pixel format;
    // false for another ending, a failed encoding or write, or a closed archive.
    bool bAddSlice(const QString& strEntry, const std::shared_ptr<CDensityField::CZSlice>& poSlice,
                   CDensityField::CZSlice::EPixelFormat eFormat);
    // The text as UTF-8.
    bool bAddTextFile(const QString& strEntry, const QString& strText);
    // The project display at the size; false without one.
    bool bAddScreenshot(const QString& strEntry, int nWidth, int nHeight);
    // Finishes the archive; afterwards every addition returns false.
    bool bClose();

    // The image of a slice as bAddSlice stores it; false when it cannot be encoded.
    bool bEncodeSlice(QByteArray& abImage, const CDensityField::CZSlice& oSlice,
                      CDensityField::CZSlice::EPixelFormat eFormat, const QString& strImageFormat) const;

private:
    QString m_strFileName;
    YZipWriter m_oZip;
    mutable std::mutex m_oLock; // guards m_oZip and m_bOpen
    std::shared_ptr<IPrintProfiles> m_poPrinter;
    bool m_bOpen = false;
};

} // namespace Kv
