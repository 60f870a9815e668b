#pragma once

// A print job as a zip archive of slice images, texts and screenshots, for printers that
// take such archives; apps choose the entry names and contents. The archive and its pictures
// are the print job writer's (SliceFiles/PrintJob.h); this adds what the project has: the
// printer's figures for each slice, read when the slice is added, and the project display's
// screenshot.
//
// Entries may be added from several threads. The archive is written beside its path and
// renamed over it when closed (also by the destructor).

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "SliceFiles/PrintJob.h"

#include <QString>

#include <memory>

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

    // The printer's figures as they are now (its profile may change while the job is
    // written); all 0 without a printer.
    PrintJob::SPrinterGrid oPrinterGrid() const;

private:
    std::shared_ptr<IPrintProfiles> m_poPrinter;
    PrintJob::CArchive m_oArchive;
};

} // namespace Kv
