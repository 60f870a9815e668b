#include "Utilities/ZippedFormat.h"

#include "FileIO/ZippedFormat.h"
#include "Project/PrintProfiles.h"
#include "Project/PrinterProfile.h"
#include "Runtime/Error.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{
bool bImageEntry(const QString& strEntry)
{
    return strEntry.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ||
           strEntry.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
}
} // namespace

void* ZippedFormat_ZippedFormat(const char* szPath, void* hPrinter, const char* szPassword)
{
    return pCallHandle("ZippedFormat_ZippedFormat",
                       [&]() -> std::shared_ptr<CZippedFormat>
                       {
                           const std::shared_ptr<CPrinter> poPrinter =
                               poObjectOf<CPrinter>("ZippedFormat_ZippedFormat", hPrinter);
                           if (!poPrinter)
                               return {};
                           auto po = std::make_shared<CZippedFormat>(
                               strFromApi(szPath), std::make_shared<CPrinterProfiles>(poPrinter, nullptr),
                               strFromApi(szPassword));
                           if (!po->bIsOpen())
                               YSetError(QStringLiteral("ZippedFormat_ZippedFormat: the archive %1 could not be opened")
                                             .arg(strFromApi(szPath)));
                           return po;
                       });
}

bool ZippedFormat_bIsOpen(void* hJob)
{
    return tCallOn<CZippedFormat>("ZippedFormat_bIsOpen", hJob, false, [](CZippedFormat& o) { return o.bIsOpen(); });
}

bool ZippedFormat_bAddSlice(void* hJob, const char* szEntry, void* hSlice, int iPixelFormat)
{
    return tCallOn<CZippedFormat>(
        "ZippedFormat_bAddSlice", hJob, false,
        [&](CZippedFormat& o)
        {
            const QString strEntry = strFromApi(szEntry);
            if (!bImageEntry(strEntry))
            {
                YSetError(QStringLiteral("ZippedFormat_bAddSlice: the entry name %1 ends neither in .png nor in .bmp")
                              .arg(strEntry));
                return false;
            }
            const std::shared_ptr<CDensityField::CZSlice> poSlice =
                poObjectOf<CDensityField::CZSlice>("ZippedFormat_bAddSlice", hSlice);
            return poSlice && o.bAddSlice(strEntry, poSlice, CDensityField::CZSlice::EPixelFormat(iPixelFormat));
        });
}

bool ZippedFormat_bAddScreenshot(void* hJob, const char* szEntry, int nWidth, int nHeight)
{
    return tCallOn<CZippedFormat>("ZippedFormat_bAddScreenshot", hJob, false,
                                  [&](CZippedFormat& o)
                                  {
                                      if (o.bAddScreenshot(strFromApi(szEntry), nWidth, nHeight))
                                          return true;
                                      YSetError(QStringLiteral("ZippedFormat_bAddScreenshot: no screenshot: it needs "
                                                               "the project window's render and an open archive"));
                                      return false;
                                  });
}

bool ZippedFormat_bAddTextFile(void* hJob, const char* szEntry, const char* szText)
{
    return tCallOn<CZippedFormat>("ZippedFormat_bAddTextFile", hJob, false,
                                  [&](CZippedFormat& o)
                                  { return o.bAddTextFile(strFromApi(szEntry), strFromApi(szText)); });
}

bool ZippedFormat_bClose(void* hJob)
{
    return tCallOn<CZippedFormat>("ZippedFormat_bClose", hJob, false, [](CZippedFormat& o) { return o.bClose(); });
}
