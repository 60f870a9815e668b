/*
 * Builds a zipped print job through handles: New creates the archive for a printer, the add
 * functions put entries into it, and bClose ends it. Entries therefore have to be added before the
 * close. Each body resolves the job handle first, and any slice or printer handle inside the call.
 * Failures worded here are reported through YSetError with the export's name in front.
 */
#include "Utilities/ZippedFormat.h"

#include "FileIO/ZippedFormat.h"
#include "Project/PrintProfiles.h"
#include "Project/PrinterProfile.h"
#include "Runtime/Error.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace ZippedFormatBodies
{
namespace
{
// Judges by the ending alone and ignores case: "layer1.PNG" passes, "layer1.jpg" does not.
bool bImageEntry(const QString& strEntry)
{
    return strEntry.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ||
           strEntry.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
}
void* New(const char* szExport, const char* szPath, void* hPrinter, const char* szPassword)
{
    return pCallHandle(
        szExport,
        [&]() -> std::shared_ptr<CZippedFormat>
        {
            const std::shared_ptr<CPrinter> poPrinter = poObjectOf<CPrinter>(szExport, hPrinter);
            // Without a printer no CZippedFormat is constructed, so the path is not touched; the
            // lambda answers an empty pointer.
            if (!poPrinter)
                return {};
            auto po = std::make_shared<CZippedFormat>(strFromApi(szPath),
                                                      std::make_shared<CPrinterProfiles>(poPrinter, nullptr),
                                                      strFromApi(szPassword));
            // A failed opening is reported, yet the object is still returned. A handle from New is
            // therefore no proof of an open archive; bIsOpen gives that answer.
            if (!po->bIsOpen())
                YSetError(QLatin1String(szExport) +
                          QStringLiteral(": the archive %1 could not be opened").arg(strFromApi(szPath)));
            return po;
        });
}

bool bIsOpen(const char* szExport, void* hJob)
{
    return tCallOn<CZippedFormat>(szExport, hJob, false, [](CZippedFormat& o) { return o.bIsOpen(); });
}

bool bAddSlice(const char* szExport, void* hJob, const char* szEntry, void* hSlice, int iPixelFormat)
{
    return tCallOn<CZippedFormat>(
        szExport, hJob, false,
        [&](CZippedFormat& o)
        {
            const QString strEntry = strFromApi(szEntry);
            // The name is checked before the slice handle is resolved, so a bad name is reported
            // first and nothing reaches the archive.
            if (!bImageEntry(strEntry))
            {
                YSetError(
                    QLatin1String(szExport) +
                    QStringLiteral(": the entry name %1 ends neither in .png nor in .bmp").arg(strEntry));
                return false;
            }
            const std::shared_ptr<CDensityField::CZSlice> poSlice =
                poObjectOf<CDensityField::CZSlice>(szExport, hSlice);
            // The short circuit keeps an empty slice pointer away from the archive and makes the
            // answer false.
            return poSlice &&
                   o.bAddSlice(strEntry, poSlice, CDensityField::CZSlice::EPixelFormat(iPixelFormat));
        });
}

bool bAddScreenshot(const char* szExport, void* hJob, const char* szEntry, int nWidth, int nHeight)
{
    return tCallOn<CZippedFormat>(szExport, hJob, false,
                                  [&](CZippedFormat& o)
                                  {
                                      if (o.bAddScreenshot(strFromApi(szEntry), nWidth, nHeight))
                                          return true;
                                      // The archive answers only true or false, so a single
                                      // message has to name both requirements.
                                      YSetError(
                                          QLatin1String(szExport) +
                                          QStringLiteral(": no screenshot: it needs "
                                                         "the project window's render and an open archive"));
                                      return false;
                                  });
}

bool bAddTextFile(const char* szExport, void* hJob, const char* szEntry, const char* szText)
{
    return tCallOn<CZippedFormat>(szExport, hJob, false,
                                  [&](CZippedFormat& o)
                                  { return o.bAddTextFile(strFromApi(szEntry), strFromApi(szText)); });
}

bool bClose(const char* szExport, void* hJob)
{
    // Closes the archive but does not release the handle, which stays the caller's to deal with.
    return tCallOn<CZippedFormat>(szExport, hJob, false, [](CZippedFormat& o) { return o.bClose(); });
}

} // namespace
} // namespace ZippedFormatBodies

// FlatDefine.inc reads both macros, so they must be set before it is included.
#define KV_FLAT_LIST "Utilities/ZippedFormatExports.inc"
#define KV_FLAT_BODIES ZippedFormatBodies
#include "Utilities/FlatDefine.inc"
