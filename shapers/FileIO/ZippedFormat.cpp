/*
 * Passes slices, texts and screenshots on to the archive member and returns its answer. A null
 * slice or a missing project gives false before the archive is reached.
 */
#include "FileIO/ZippedFormat.h"

#include "Framework/RecipeProject.h"

namespace Kv
{

CZippedFormat::CZippedFormat(const QString& strFileName, std::shared_ptr<IPrintProfiles> poPrinter,
                             const QString& strPassword)
    : m_poPrinter(std::move(poPrinter)), m_oArchive(strFileName, strPassword)
{
}

bool CZippedFormat::bIsOpen() const
{
    return m_oArchive.bIsOpen();
}

PrintJob::SPrinterGrid CZippedFormat::oPrinterGrid() const
{
    if (!m_poPrinter)
        return {};
    return {m_poPrinter->vecPrintVolume(), m_poPrinter->vecOpticalResolution(),
            m_poPrinter->vecImagePadding()};
}

bool CZippedFormat::bAddSlice(const QString& strEntry, const std::shared_ptr<CDensityField::CZSlice>& poSlice,
                              CDensityField::CZSlice::EPixelFormat eFormat)
{
    // The null test must stay in front, as the slice is dereferenced next. The grid is built anew
    // for each slice, so a printer change between two slices shows in the second.
    return poSlice && m_oArchive.bAddSlice(strEntry, *poSlice, eFormat, oPrinterGrid());
}

bool CZippedFormat::bAddTextFile(const QString& strEntry, const QString& strText)
{
    return m_oArchive.bAddTextFile(strEntry, strText);
}

bool CZippedFormat::bAddScreenshot(const QString& strEntry, int nWidth, int nHeight)
{
    const IRecipeProject* poProject = IRecipeProject::poGlobal();
    // The project writes the entry itself, so it is lent the zip writer together with its lock.
    // The lambda refers to this call's locals and must not outlive it.
    return poProject &&
           m_oArchive.bAddWith([&](YZipWriter& oZip, std::mutex& oLock)
                               { return poProject->bAddScreenshot(strEntry, nWidth, nHeight, oZip, oLock); });
}

bool CZippedFormat::bClose()
{
    return m_oArchive.bClose();
}

} // namespace Kv
