/*
 * Makes, finds and repaints image sets for callers that hold only opaque handles and C strings.
 * RegisterImageSet parses XML into a shared set and stores it with the root element, and oGet
 * fetches a stored set by name; both wrap the result in a handle. The two setters go from that
 * handle to the texture of one element state through poStateTexture and change it inside
 * WithContext, which makes the root's GL context current and then asks for a layout. Strings are
 * converted first, and the work on the set follows inside the UI call.
 */
#include "FlatInterface/ImageSet.h"

#include "ColorSet.h"
#include "ElementState.h"
#include "FlatInterface/UIHandle.h"
#include "RootElement.h"
#include "Runtime/Error.h"
#include "Style/ImageSet.h"
#include "UIWarning.h"

#include <QXmlStreamReader>

using namespace Kv::FlatInterface;

namespace ImageSetBodies
{
namespace
{

// The texture of the state; null after the warning when the set has none.
YMultiDPITexture* poStateTexture(YImageSet& oSet, int iState)
{
    // A key that maps to a null pointer counts as absent, just like a missing key. The returned
    // raw pointer is owned by the set's map, so it is good only while the set lives and the entry
    // stays; the setters use it within a single UI call.
    const auto it = oSet.m_mapTextures.find(iState);
    if (it != oSet.m_mapTextures.end() && it->second)
        return it->second.get();
    // Only 0 to 8 may be cast to the enum and named. State 9 or -1 fails the range test and
    // appears in the warning as its plain number.
    const QString strName =
        iState >= 0 && iState < 9 ? strElementStateName(EYElementState(iState)) : QString::number(iState);
    YSetUIWarning(QStringLiteral("SetImage: The state") + strName +
                  QStringLiteral("is not present in the ImageSet."));
    return nullptr;
}

// GL textures go with the root's context current; without a root none was ever made.
template <class FBody> void WithContext(FBody&& fnBody)
{
    // The body runs in any case; a missing root or context only skips the GL bracket and the
    // layout request. The layout request comes after the body, so the change is complete by then.
    YRootElement* poRoot = YRootElement::m_poRoot;
    if (poRoot && poRoot->context())
        poRoot->makeCurrent();
    fnBody();
    if (poRoot && poRoot->context())
    {
        poRoot->doneCurrent();
        poRoot->RequestLayout();
    }
}

void* RegisterImageSet(const char* szExport, const char* szXml)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const QString strXml = strFromApi(szXml);
                     // Set by reference from the main thread lambda, so that a missing root can be
                     // told from text that holds no usable set; both come back as a null pointer.
                     // The error is then set after the main thread call has returned, not inside
                     // it.
                     bool bNoRoot = false;
                     std::shared_ptr<YImageSet> poSet =
                         tOnMainThread(std::shared_ptr<YImageSet>(),
                                       [&]() -> std::shared_ptr<YImageSet>
                                       {
                                           YRootElement* poRoot = YRootElement::m_poRoot;
                                           if (!poRoot)
                                           {
                                               bNoRoot = true;
                                               return nullptr;
                                           }
                                           QXmlStreamReader oReader(strXml);
                                           // Moves the reader to the outermost element, where
                                           // poFromXml takes over. Empty text, or text broken
                                           // before its first element, stops here and ends in the
                                           // "no image set" error.
                                           if (!oReader.readNextStartElement())
                                               return nullptr;
                                           std::shared_ptr<YImageSet> po =
                                               YImageSet::poFromXml(oReader, poRoot->mapColorSets());
                                           if (po)
                                           {
                                               // Registration comes before the layout request, so a
                                               // layout that follows can already find the new set.
                                               // The root and the returned handle share the same
                                               // object, which means later edits through the handle
                                               // reach the registered set.
                                               poRoot->RegisterImageSet(po);
                                               poRoot->RequestLayout();
                                           }
                                           return po;
                                       });
                     if (bNoRoot)
                         YSetError(QLatin1String(szExport) + QStringLiteral(": there is no user interface"));
                     else if (!poSet)
                         YSetError(QLatin1String(szExport) +
                                   QStringLiteral(": no image set with a name in the text"));
                     return pNewUIHandle(std::move(poSet));
                 });
}

void* oGet(const char* szExport, const char* szName)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const QString strName = strFromApi(szName);
                     // A missing root and an unknown name both give a null pointer to
                     // pNewUIHandle, and unlike registration this sets no error here.
                     return pNewUIHandle(tOnMainThread(std::shared_ptr<YImageSet>(),
                                                       [&]() -> std::shared_ptr<YImageSet>
                                                       {
                                                           YRootElement* poRoot = YRootElement::m_poRoot;
                                                           return poRoot ? poRoot->poImageSet(strName, false)
                                                                         : nullptr;
                                                       }));
                 });
}

void SetImage(const char* szExport, void* pImageSet, const char* szPath, int iState)
{
    Call(szExport,
         [&]
         {
             const QString strPath = strFromApi(szPath);
             UICallOn<YImageSet>(szExport, pImageSet,
                                 [&](YImageSet& o)
                                 {
                                     // The state is looked up before the file is touched, so an
                                     // undefined state costs no load and gives the state warning
                                     // even if the path is bad too.
                                     YMultiDPITexture* poTexture = poStateTexture(o, iState);
                                     if (!poTexture)
                                         return;
                                     // The file is loaded into a local texture first. When loading
                                     // fails, the set has not been changed and the state keeps its
                                     // old picture.
                                     YMultiDPITexture oLoaded;
                                     if (!oLoaded.bLoad(strPath))
                                     {
                                         YSetUIWarning(QStringLiteral("SetImage: Couldn't load image ") +
                                                       strPath);
                                         return;
                                     }
                                     WithContext(
                                         [&]
                                         {
                                             // The order matters: the release must meet the old
                                             // variants, the move then puts the loaded ones in
                                             // their place, and the frame size is updated last,
                                             // when the state already holds the new picture.
                                             // Releasing after the move would hit the new variants
                                             // instead.
                                             poTexture->ReleaseTextures();
                                             poTexture->m_aVariants = std::move(oLoaded.m_aVariants);
                                             o.UpdateFrameSize(iState);
                                         });
                                 });
         });
}

void SetFillColor(const char* szExport, void* pImageSet, const char* szColor, int iState)
{
    Call(szExport,
         [&]
         {
             const QString strColor = strFromApi(szColor);
             UICallOn<YImageSet>(
                 szExport, pImageSet,
                 [&](YImageSet& o)
                 {
                     YMultiDPITexture* poTexture = poStateTexture(o, iState);
                     if (!poTexture)
                         return;
                     // The text is resolved against the global palette, with (0, 0, 0, 1) passed
                     // as the fallback colour.
                     const TYColor<float> clr = YColorSet::clrParse(YColorSet::oGlobalPalette(), strColor,
                                                                    TYColor<float>(0, 0, 0, 1));
                     WithContext(
                         [&]
                         {
                             // Recolours each variant in place, so the state shows the colour
                             // whichever variant is drawn. The list of variants is kept, and no
                             // frame size update follows as it does in SetImage.
                             for (YMultiDPITexture::SVariant& oVariant : poTexture->m_aVariants)
                                 YMultiDPITexture::FillColor(oVariant, clr);
                         });
                 });
         });
}

} // namespace
} // namespace ImageSetBodies

// FlatDefine.inc takes its input from these two macros, so both must be defined before the
// include. The family's header defines the list macro with the same text, which the preprocessor
// accepts even if that definition is still in force.
#define KV_FLAT_LIST "FlatInterface/ImageSetExports.inc"
#define KV_FLAT_BODIES ImageSetBodies
#include "Utilities/FlatDefine.inc"
