/*
 * Implements the font exports: New makes a font from a name and a size, and oDrawTextToImage
 * renders text with it into a new image that gets its own handle. Numbers are checked before use,
 * and a value out of range sets an error and answers a handle without content.
 */
#include "FlatInterface/Font.h"

#include "FlatInterface/UIHandle.h"
#include "Runtime/Error.h"
#include "Text/Font.h"

#include <QImage>

using namespace Kv::FlatInterface;

namespace FontBodies
{
namespace
{

void* New(const char* szExport, const char* szName, float fSize)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const QString strName = strFromApi(szName);
                     // Written as a negated range so that NaN, for which every comparison is
                     // false, is refused too.
                     if (!(fSize > 0 && fSize <= 4096))
                     {
                         YSetError(QLatin1String(szExport) +
                                   QStringLiteral(": the size %1 is not between 0 and 4096").arg(fSize));
                         // The handle holds an empty pointer; the answer itself is not a bare
                         // null.
                         return pNewHandle(std::shared_ptr<YFont>());
                     }
                     std::shared_ptr<YFont> poFont = YFont::poFromName(strName, fSize);
                     // A missing font is logged ("Font '<name>' not found.") and answers an empty
                     // handle; the asset manager's report of the missing file is no error of
                     // the app's.
                     if (!poFont)
                         YClearThreadError();
                     return pNewUIHandle(std::move(poFont));
                 });
}

void* oDrawTextToImage(const char* szExport, void* pFont, const char* szText, int iLineHeight, bool bCentred)
{
    return tCall(
        szExport, static_cast<void*>(nullptr),
        [&]() -> void*
        {
            const std::shared_ptr<YFont> poFont = poObjectOf<YFont>(szExport, pFont);
            // Without a font the answer is null, unlike the line height case below, which answers
            // a handle to an empty image.
            if (!poFont)
                return nullptr;
            if (iLineHeight < 0 || iLineHeight > 4096)
            {
                YSetError(QLatin1String(szExport) +
                          QStringLiteral(": the line height %1 is not between 0 and 4096").arg(iLineHeight));
                return pNewHandle(std::make_shared<QImage>());
            }
            const QString strText = strFromApi(szText);
            auto poImage = std::make_shared<QImage>();
            // The lambda refers to locals, and the image is handed out right afterwards, so this
            // call has to finish the drawing before it returns.
            OnMainThread(
                [&]
                {
                    // A line height of 0 selects the font's own.
                    const int iSpacing = iLineHeight > 0 ? iLineHeight : poFont->m_nLineHeight;
                    poFont->DrawTextToImage(strText, *poImage, iSpacing, bCentred, false);
                });
            return pNewHandle(std::move(poImage));
        });
}

} // namespace
} // namespace FontBodies

#define KV_FLAT_LIST "FlatInterface/FontExports.inc"
#define KV_FLAT_BODIES FontBodies
#include "Utilities/FlatDefine.inc"
