#pragma once

// A print job as a zip archive of slice pictures and texts, for printers that take such
// archives; the caller chooses the entry names and contents. A slice is rendered onto the
// printer's pixel grid (its optical resolution, grown by its image padding) over its print
// area, centred on voxel (0, 0) of the slice's plane. The caller hands in the printer's
// figures; nothing is looked up.
//
// Entries may be added from several threads: every use of the archive holds the archive's
// lock, slice encoding happens outside it. The archive is written beside its path and renamed
// over it when closed (also by the destructor).

#include "Archive/ZipWriter.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Math/IntVector2.h"
#include "Math/Vector3.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

namespace Kv
{
namespace PrintJob
{

struct SPrinterGrid
{
    TY3Vector<float> vecPrintVolume;        // units
    TY2IntVector<int> vecOpticalResolution; // pixels
    TY2IntVector<int> vecImagePadding;      // pixels on each side
};

// "PNG" or "BMP" by the entry name's ending (any case); empty for any other ending.
QString strImageFormat(const QString& strEntry);

// The slice as a picture in the image format and pixel format; false when the print area is
// empty or beyond reason, or the picture cannot be encoded.
bool bEncodeSlice(QByteArray& abImage, const CDensityField::CZSlice& oSlice,
                  CDensityField::CZSlice::EPixelFormat eFormat, const QString& strImageFormat,
                  const SPrinterGrid& oPrinter);

class CArchive
{
public:
    // Opens the archive (the text goes to the zip writer as its password).
    explicit CArchive(const QString& strFileName, const QString& strPassword = QString());

    bool bIsOpen() const;
    // The slice as a PNG or BMP picture (by the name's ending) in the pixel format on the
    // printer's grid; false for another ending, a failed encoding or write, or a closed archive.
    bool bAddSlice(const QString& strEntry, const CDensityField::CZSlice& oSlice,
                   CDensityField::CZSlice::EPixelFormat eFormat, const SPrinterGrid& oPrinter);
    // The text as UTF-8.
    bool bAddTextFile(const QString& strEntry, const QString& strText);
    // Lets fnAdd add entries itself (a picture rendered elsewhere) with the writer and the lock
    // it must hold while it writes; false without calling it when the archive is closed.
    bool bAddWith(const std::function<bool(YZipWriter&, std::mutex&)>& fnAdd);
    // Finishes the archive; afterwards every addition returns false.
    bool bClose();

private:
    YZipWriter m_oZip;
    mutable std::mutex m_oLock; // guards m_oZip and m_bOpen
    bool m_bOpen = false;
};

} // namespace PrintJob
} // namespace Kv
