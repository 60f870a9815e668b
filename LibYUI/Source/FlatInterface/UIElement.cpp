/*
 * Gives the flat interface its access to the element tree: finding elements, adding and removing
 * them, and changing their opacity, focus, attributes and scripts. Texts are converted in the
 * calling thread; the work on the elements is then done in a main-thread body while the caller
 * waits. Calls with one element let the helper resolve the handle, whereas AddChildren2 and
 * RemoveChildren take two handles and resolve both before the hop. Focus and bFocused share the
 * poFocused pointer of the element's input state.
 */
#include "FlatInterface/UIElement.h"

#include "ElementFactory.h"
#include "FlatInterface/UIHandle.h"
#include "Runtime/Error.h"
#include "UIWarning.h"

#include <QXmlStreamReader>

#include <cmath>

using namespace Kv::FlatInterface;

namespace UIElementBodies
{
namespace
{

// Climbs from poElement through the parents until it meets the candidate or runs out at the root.
// An element counts as its own ancestor here, which lets AddChildren2 refuse both kinds of loop
// with one test. It reads parent links, so it belongs on the main thread.
bool bIsAncestorOrSelf(const YElement* poCandidate, const YElement* poElement)
{
    for (const YElement* po = poElement; po; po = po->poParent())
        if (po == poCandidate)
            return true;
    return false;
}

void Fade(const char* szExport, void* pElement, float fSeconds, bool bOut)
{
    UICallOn<YElement>(szExport, pElement,
                       [&](YElement& o)
                       {
                           // Zero, negative, infinite and NaN durations all fall through to the
                           // immediate change below; only a finite, positive time starts a real
                           // fade.
                           if (std::isfinite(fSeconds) && fSeconds > 0)
                           {
                               o.StartFade(bOut, fSeconds);
                               return;
                           }
                           // For FadeOut with 0 seconds at opacity 0.4, the target is 0, the
                           // opacity is set to 0 at once, and the StartFade call after it replaces
                           // a fade that may still be running the other way. The comparison spares
                           // a SetOpacity call when the target is already reached.
                           const float fTarget = bOut ? 0.0f : 1.0f;
                           if (o.fOpacity() != fTarget)
                               o.SetOpacity(fTarget);
                           // At the target the fade stops.
                           o.StartFade(bOut, 1.0f);
                       });
}

void* New(const char* szExport, const char* szPath)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const QString strPath = strFromApi(szPath);
                     // The search starts at the root element and runs on the main thread, where
                     // the tree is changed.
                     return pUICallHandle(szExport, [&] { return poFindFromRoot(strPath); });
                 });
}

bool bExists(const char* szExport, const char* szPath)
{
    return tCall(szExport, false,
                 [&]() -> bool
                 {
                     const QString strPath = strFromApi(szPath);
                     return tCall(szExport, false,
                                  [&] {
                                      // Only the result of the comparison leaves the main thread;
                                      // no handle is made for the element. The answer describes
                                      // that moment, and the element may be gone by the next call.
                                      return tOnMainThread(false, [&]
                                                           { return poFindFromRoot(strPath) != nullptr; });
                                  });
                 });
}

void* GetRootElement(const char* szExport)
{
    return pUICallHandle(szExport, [] { return poRootShare(); });
}

void* oFindChildByName(const char* szExport, void* pElement, const char* szPath)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const QString strPath = strFromApi(szPath);
                     // The path is searched from this element, not from the root as in New. The
                     // raw pointer found is turned into a share while still on the main thread, so
                     // the handle is made from an owner.
                     return pUICallHandleOn<YElement>(szExport, pElement,
                                                      [&](YElement& o)
                                                      { return poElementShare(o.poFindByPath(strPath)); });
                 });
}

void* oParent(const char* szExport, void* pElement)
{
    return pUICallHandleOn<YElement>(szExport, pElement,
                                     [](YElement& o) { return poElementShare(o.poParent()); });
}

char* strName(const char* szExport, void* pElement)
{
    return szUICallTextOn<YElement>(szExport, pElement, [](YElement& o) { return o.strName(); });
}

char* strType(const char* szExport, void* pElement)
{
    return szUICallTextOn<YElement>(szExport, pElement, [](YElement& o) { return o.strClassName(); });
}

char* strVariable(const char* szExport, void* pElement)
{
    return szUICallTextOn<YElement>(szExport, pElement, [](YElement& o) { return o.strVariableName(); });
}

char* strPath(const char* szExport, void* pElement)
{
    return szUICallTextOn<YElement>(szExport, pElement, [](YElement& o) { return o.strPath(); });
}

char* strTooltip(const char* szExport, void* pElement)
{
    return szUICallTextOn<YElement>(szExport, pElement, [](YElement& o) { return o.strTooltip(); });
}

void SetTooltip(const char* szExport, void* pElement, const char* szTooltip)
{
    Call(szExport,
         [&]
         {
             const QString strTooltip = strFromApi(szTooltip);
             UICallOn<YElement>(szExport, pElement, [&](YElement& o) { o.SetTooltip(strTooltip); });
         });
}

void* AddChildren(const char* szExport, void* pElement, const char* szXml)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const QString strXml = strFromApi(szXml);
                     return pUICallHandleOn<YElement>(
                         szExport, pElement,
                         [&](YElement& o) -> std::shared_ptr<YElement>
                         {
                             // Only the first element of the text is built by this call, together
                             // with whatever the factory reads inside it. A second element after
                             // it is not looked at, so several siblings need several calls.
                             QXmlStreamReader oReader(strXml);
                             if (!oReader.readNextStartElement())
                             {
                                 YSetUIWarning(QStringLiteral("UI: XML element parsing error at line ") +
                                               QString::number(oReader.lineNumber()));
                                 return nullptr;
                             }
                             // The line is noted before the factory runs, because reading moves
                             // the reader on; a later lineNumber() would name the place where
                             // reading stopped rather than the line of the element.
                             const QString strLine = QString::number(oReader.lineNumber());
                             std::shared_ptr<YElement> poChild = YElement::CFactory::poCreate(oReader, &o);
                             if (!poChild)
                             {
                                 YSetUIWarning(QStringLiteral("UI: XML element parsing error at line ") +
                                               strLine);
                                 return nullptr;
                             }
                             // The order matters: the child joins the parent's list first, so
                             // OnCreated runs on an element that is already in the tree. On the
                             // failures above nothing has been added yet, and the parent stays as
                             // it was.
                             o.AddChild(poChild);
                             poChild->OnCreated();
                             return poChild;
                         });
                 });
}

// Moves an existing element under a new parent. With A holding B and B holding C, adding C to A
// takes C out of B and puts it under A, while adding A to C is refused because the climb from C
// meets A.
void AddChildren2(const char* szExport, void* pElement, void* pChild)
{
    Call(szExport,
         [&]
         {
             // The child's handle is looked up only when the parent's has resolved. Both pointers
             // are held until the end, so neither element can go away between the lookup and the
             // main-thread part.
             const std::shared_ptr<YElement> poParent = poObjectOf<YElement>(szExport, pElement);
             const std::shared_ptr<YElement> poChild =
                 poParent ? poObjectOf<YElement>(szExport, pChild) : nullptr;
             if (!poParent || !poChild)
                 return;
             const bool bAdded =
                 tOnMainThread(false,
                               [&]
                               {
                                   // The loop test, the removal and the adding share one
                                   // main-thread body, so no other work there can change the tree
                                   // between them. Without the test, the parent links could form a
                                   // circle that the upward climb never leaves.
                                   if (bIsAncestorOrSelf(poChild.get(), poParent.get()))
                                       return false;
                                   // Sharing the element through its own pointer:
                                   // the parent's list must hold the one that the
                                   // element gives of itself.
                                   const std::shared_ptr<YElement> poOwn =
                                       poOwnShare<YElement>(std::static_pointer_cast<YElement>(poChild));
                                   // The child leaves its old parent before it joins the new one,
                                   // or it would stand in two lists. poOwn keeps it alive in
                                   // between. If the old parent is also the new one, the child is
                                   // removed and added again.
                                   if (YElement* poOld = poChild->poParent())
                                       poOld->RemoveChild(poOwn);
                                   poParent->AddChild(poOwn);
                                   return true;
                               });
             if (!bAdded)
                 YSetError(QLatin1String(szExport) +
                           QStringLiteral(": the element is this element or one of its "
                                          "ancestors"));
         });
}

void RemoveChildren(const char* szExport, void* pElement, void* pChild)
{
    Call(szExport,
         [&]
         {
             const std::shared_ptr<YElement> poParent = poObjectOf<YElement>(szExport, pElement);
             const std::shared_ptr<YElement> poChild =
                 poParent ? poObjectOf<YElement>(szExport, pChild) : nullptr;
             if (!poParent || !poChild)
                 return;
             OnMainThread(
                 [&]
                 {
                     // Only a direct child is removed. For a grandchild or an element from
                     // elsewhere the call does nothing and sets no error here. The test stands
                     // inside the hop because the child may have moved since its handle was
                     // resolved.
                     if (poChild->poParent() == poParent.get())
                         poParent->RemoveChild(poOwnShare(poChild));
                 });
         });
}

void RemoveChildren2(const char* szExport, void* pElement, const char* szPath)
{
    Call(szExport,
         [&]
         {
             const QString strPath = strFromApi(szPath);
             UICallOn<YElement>(szExport, pElement,
                                [&](YElement& o)
                                {
                                    o.RemoveChildByPath(strPath);
                                    // The layout is requested after the removal, so it is worked
                                    // out without the removed element.
                                    o.RequestLayout();
                                });
         });
}

void AddOnHoverEnter(const char* szExport, void* pElement, const char* szScript)
{
    Call(szExport,
         [&]
         {
             const QString strScript = strFromApi(szScript);
             UICallOn<YElement>(szExport, pElement, [&](YElement& o) { o.AddOnHoverEnter(strScript); });
         });
}

void AddOnHoverExit(const char* szExport, void* pElement, const char* szScript)
{
    Call(szExport,
         [&]
         {
             const QString strScript = strFromApi(szScript);
             UICallOn<YElement>(szExport, pElement, [&](YElement& o) { o.AddOnHoverExit(strScript); });
         });
}

void Show(const char* szExport, void* pElement, bool bShow)
{
    // Acts at once and sets full opacity: an element at 0.5 that is hidden and shown again comes
    // back at 1, not at 0.5. Hide equals Show with false.
    UICallOn<YElement>(szExport, pElement, [&](YElement& o) { o.SetOpacity(bShow ? 1.0f : 0.0f); });
}

void Hide(const char* szExport, void* pElement)
{
    UICallOn<YElement>(szExport, pElement, [](YElement& o) { o.SetOpacity(0.0f); });
}

void FadeIn(const char* szExport, void* pElement, float fSeconds)
{
    Fade(szExport, pElement, fSeconds, false);
}

void FadeOut(const char* szExport, void* pElement, float fSeconds)
{
    Fade(szExport, pElement, fSeconds, true);
}

bool bVisible(const char* szExport, void* pElement)
{
    return tUICallOn<YElement>(szExport, pElement, false,
                               [](YElement& o)
                               {
                                   // Looks at this element's own rectangle and opacity, not at its
                                   // parents'. A rectangle of zero size still counts, since min 10
                                   // and max 10 pass the test, while max 9 fails. An opacity of
                                   // exactly 0.001 counts as invisible.
                                   const TYElementRect& r = o.oRect();
                                   return r.vecMax.x >= r.vecMin.x && r.vecMax.y >= r.vecMin.y &&
                                          o.fOpacity() > 0.001f;
                               });
}

bool bAbsVisible(const char* szExport, void* pElement)
{
    return tUICallOn<YElement>(szExport, pElement, false, [](YElement& o) { return o.bAbsVisible(); });
}

void Enable(const char* szExport, void* pElement, bool bEnable)
{
    UICallOn<YElement>(szExport, pElement, [&](YElement& o) { o.SetEnabled(bEnable); });
}

void Disable(const char* szExport, void* pElement)
{
    UICallOn<YElement>(szExport, pElement, [](YElement& o) { o.SetEnabled(false); });
}

bool bEnabled(const char* szExport, void* pElement)
{
    return tUICallOn<YElement>(szExport, pElement, false, [](YElement& o) { return o.bInputEnabled(); });
}

// Negotiates the focus with the elements concerned, as both the current holder and the new one may
// say no. Releasing has an effect only if this element is the holder and agrees; asking for a
// focus it already has leads to nothing but a repaint.
void Focus(const char* szExport, void* pElement, bool bFocus)
{
    UICallOn<YElement>(szExport, pElement,
                       [&](YElement& o)
                       {
                           YElement* poFocused = o.oInput().poFocused;
                           if (!bFocus)
                           {
                               if (poFocused == &o && o.bOnFocusLost())
                                   o.oInput().poFocused = nullptr;
                           }
                           else if (poFocused != &o)
                           {
                               // The holder may keep the focus (an edit it cannot leave).
                               if (poFocused && !poFocused->bOnFocusLost())
                                   return;
                               // The pointer is set before bOnFocusGained runs, so the element
                               // already sees itself as the holder during that call. If it
                               // declines, nobody has the focus: the former holder has given it up
                               // and does not get it back.
                               o.oInput().poFocused = &o;
                               if (!o.bOnFocusGained())
                                   o.oInput().poFocused = nullptr;
                           }
                           o.RequestRepaint();
                       });
}

bool bFocused(const char* szExport, void* pElement)
{
    return tUICallOn<YElement>(szExport, pElement, false,
                               [](YElement& o) { return o.oInput().poFocused == &o; });
}

void MoveToPosition(const char* szExport, void* pElement, const char* szPosition, float fSeconds, int iEasing)
{
    Call(szExport,
         [&]
         {
             const QString strPosition = strFromApi(szPosition);
             UICallOn<YElement>(szExport, pElement,
                                [&](YElement& o) { o.MoveToPosition(strPosition, fSeconds, iEasing); });
         });
}

void SetAttribute(const char* szExport, void* pElement, const char* szName, const char* szValue)
{
    Call(szExport,
         [&]
         {
             const QString strName = strFromApi(szName);
             const QString strValue = strFromApi(szValue);
             UICallOn<YElement>(szExport, pElement,
                                [&](YElement& o)
                                {
                                    // The class parser takes a list of attributes, so a list with
                                    // this one entry is built for it. The layout is requested
                                    // afterwards because an attribute may affect the element's
                                    // size or place.
                                    QXmlStreamAttributes oAttributes;
                                    oAttributes.append(strName, strValue);
                                    o.ParseClassAttributes(oAttributes);
                                    o.RequestLayout();
                                });
         });
}

void SetLayoutAttribute(const char* szExport, void* pElement, const char* szName, const char* szValue)
{
    Call(szExport,
         [&]
         {
             const QString strName = strFromApi(szName);
             const QString strValue = strFromApi(szValue);
             UICallOn<YElement>(szExport, pElement,
                                [&](YElement& o) { o.SetLayoutAttribute(strName, strValue); });
         });
}

void SetStyle(const char* szExport, void* pElement, const char* szStyle)
{
    Call(szExport,
         [&]
         {
             const QString strStyle = strFromApi(szStyle);
             UICallOn<YElement>(szExport, pElement, [&](YElement& o) { o.SetStyle(strStyle); });
         });
}

} // namespace
} // namespace UIElementBodies

// The list is shared with the header's declarations. The bodies above have internal linkage, so
// the exports that call them must be expanded here.
#define KV_FLAT_LIST "FlatInterface/UIElementExports.inc"
#define KV_FLAT_BODIES UIElementBodies
#include "Utilities/FlatDefine.inc"
