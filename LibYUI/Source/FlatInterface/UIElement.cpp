#include "FlatInterface/UIElement.h"

#include "ElementFactory.h"
#include "FlatInterface/UIHandle.h"
#include "Runtime/Error.h"
#include "UIWarning.h"

#include <QXmlStreamReader>

#include <cmath>

using namespace Kv::FlatInterface;

namespace
{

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
                           if (std::isfinite(fSeconds) && fSeconds > 0)
                           {
                               o.StartFade(bOut, fSeconds);
                               return;
                           }
                           const float fTarget = bOut ? 0.0f : 1.0f;
                           if (o.fOpacity() != fTarget)
                               o.SetOpacity(fTarget);
                           // At the target the fade stops.
                           o.StartFade(bOut, 1.0f);
                       });
}

} // namespace

void* UIElement_UIElement(const char* szPath)
{
    return tCall("UIElement_UIElement", static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const QString strPath = strFromApi(szPath);
                     return pUICallHandle("UIElement_UIElement", [&] { return poFindFromRoot(strPath); });
                 });
}

bool UIElement_bExists(const char* szPath)
{
    return tCall("UIElement_bExists", false,
                 [&]() -> bool
                 {
                     const QString strPath = strFromApi(szPath);
                     return tCall("UIElement_bExists", false,
                                  [&] {
                                      return tOnMainThread(false, [&]
                                                           { return poFindFromRoot(strPath) != nullptr; });
                                  });
                 });
}

void* UIElement_GetRootElement()
{
    return pUICallHandle("UIElement_GetRootElement", [] { return poRootShare(); });
}

void* UIElement_oFindChildByName(void* pElement, const char* szPath)
{
    return tCall("UIElement_oFindChildByName", static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const QString strPath = strFromApi(szPath);
                     return pUICallHandleOn<YElement>("UIElement_oFindChildByName", pElement,
                                                      [&](YElement& o)
                                                      { return poElementShare(o.poFindByPath(strPath)); });
                 });
}

void* UIElement_oParent(void* pElement)
{
    return pUICallHandleOn<YElement>("UIElement_oParent", pElement,
                                     [](YElement& o) { return poElementShare(o.poParent()); });
}

char* UIElement_strName(void* pElement)
{
    return szUICallTextOn<YElement>("UIElement_strName", pElement, [](YElement& o) { return o.strName(); });
}

char* UIElement_strType(void* pElement)
{
    return szUICallTextOn<YElement>("UIElement_strType", pElement,
                                    [](YElement& o) { return o.strClassName(); });
}

char* UIElement_strVariable(void* pElement)
{
    return szUICallTextOn<YElement>("UIElement_strVariable", pElement,
                                    [](YElement& o) { return o.strVariableName(); });
}

char* UIElement_strPath(void* pElement)
{
    return szUICallTextOn<YElement>("UIElement_strPath", pElement, [](YElement& o) { return o.strPath(); });
}

char* UIElement_strTooltip(void* pElement)
{
    return szUICallTextOn<YElement>("UIElement_strTooltip", pElement,
                                    [](YElement& o) { return o.strTooltip(); });
}

void UIElement_SetTooltip(void* pElement, const char* szTooltip)
{
    Call("UIElement_SetTooltip",
         [&]
         {
             const QString strTooltip = strFromApi(szTooltip);
             UICallOn<YElement>("UIElement_SetTooltip", pElement,
                                [&](YElement& o) { o.SetTooltip(strTooltip); });
         });
}

void* UIElement_AddChildren(void* pElement, const char* szXml)
{
    return tCall("UIElement_AddChildren", static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const QString strXml = strFromApi(szXml);
                     return pUICallHandleOn<YElement>(
                         "UIElement_AddChildren", pElement,
                         [&](YElement& o) -> std::shared_ptr<YElement>
                         {
                             QXmlStreamReader oReader(strXml);
                             if (!oReader.readNextStartElement())
                             {
                                 YSetUIWarning(QStringLiteral("UI: XML element parsing error at line ") +
                                               QString::number(oReader.lineNumber()));
                                 return nullptr;
                             }
                             const QString strLine = QString::number(oReader.lineNumber());
                             std::shared_ptr<YElement> poChild = YElement::CFactory::poCreate(oReader, &o);
                             if (!poChild)
                             {
                                 YSetUIWarning(QStringLiteral("UI: XML element parsing error at line ") +
                                               strLine);
                                 return nullptr;
                             }
                             o.AddChild(poChild);
                             poChild->OnCreated();
                             return poChild;
                         });
                 });
}

void UIElement_AddChildren2(void* pElement, void* pChild)
{
    Call("UIElement_AddChildren2",
         [&]
         {
             const std::shared_ptr<YElement> poParent =
                 poObjectOf<YElement>("UIElement_AddChildren2", pElement);
             const std::shared_ptr<YElement> poChild =
                 poParent ? poObjectOf<YElement>("UIElement_AddChildren2", pChild) : nullptr;
             if (!poParent || !poChild)
                 return;
             const bool bAdded =
                 tOnMainThread(false,
                               [&]
                               {
                                   if (bIsAncestorOrSelf(poChild.get(), poParent.get()))
                                       return false;
                                   // Sharing the element through its own pointer:
                                   // the parent's list must hold the one that the
                                   // element gives of itself.
                                   const std::shared_ptr<YElement> poOwn =
                                       poOwnShare<YElement>(std::static_pointer_cast<YElement>(poChild));
                                   if (YElement* poOld = poChild->poParent())
                                       poOld->RemoveChild(poOwn);
                                   poParent->AddChild(poOwn);
                                   return true;
                               });
             if (!bAdded)
                 YSetError(QStringLiteral("UIElement_AddChildren2: the element is this element or one of its "
                                          "ancestors"));
         });
}

void UIElement_RemoveChildren(void* pElement, void* pChild)
{
    Call("UIElement_RemoveChildren",
         [&]
         {
             const std::shared_ptr<YElement> poParent =
                 poObjectOf<YElement>("UIElement_RemoveChildren", pElement);
             const std::shared_ptr<YElement> poChild =
                 poParent ? poObjectOf<YElement>("UIElement_RemoveChildren", pChild) : nullptr;
             if (!poParent || !poChild)
                 return;
             OnMainThread(
                 [&]
                 {
                     if (poChild->poParent() == poParent.get())
                         poParent->RemoveChild(poOwnShare(poChild));
                 });
         });
}

void UIElement_RemoveChildren2(void* pElement, const char* szPath)
{
    Call("UIElement_RemoveChildren2",
         [&]
         {
             const QString strPath = strFromApi(szPath);
             UICallOn<YElement>("UIElement_RemoveChildren2", pElement,
                                [&](YElement& o)
                                {
                                    o.RemoveChildByPath(strPath);
                                    o.RequestLayout();
                                });
         });
}

void UIElement_AddOnHoverEnter(void* pElement, const char* szScript)
{
    Call("UIElement_AddOnHoverEnter",
         [&]
         {
             const QString strScript = strFromApi(szScript);
             UICallOn<YElement>("UIElement_AddOnHoverEnter", pElement,
                                [&](YElement& o) { o.AddOnHoverEnter(strScript); });
         });
}

void UIElement_AddOnHoverExit(void* pElement, const char* szScript)
{
    Call("UIElement_AddOnHoverExit",
         [&]
         {
             const QString strScript = strFromApi(szScript);
             UICallOn<YElement>("UIElement_AddOnHoverExit", pElement,
                                [&](YElement& o) { o.AddOnHoverExit(strScript); });
         });
}

void UIElement_Show(void* pElement, bool bShow)
{
    UICallOn<YElement>("UIElement_Show", pElement, [&](YElement& o) { o.SetOpacity(bShow ? 1.0f : 0.0f); });
}

void UIElement_Hide(void* pElement)
{
    UICallOn<YElement>("UIElement_Hide", pElement, [](YElement& o) { o.SetOpacity(0.0f); });
}

void UIElement_FadeIn(void* pElement, float fSeconds)
{
    Fade("UIElement_FadeIn", pElement, fSeconds, false);
}

void UIElement_FadeOut(void* pElement, float fSeconds)
{
    Fade("UIElement_FadeOut", pElement, fSeconds, true);
}

bool UIElement_bVisible(void* pElement)
{
    return tUICallOn<YElement>("UIElement_bVisible", pElement, false,
                               [](YElement& o)
                               {
                                   const TYElementRect& r = o.oRect();
                                   return r.vecMax.x >= r.vecMin.x && r.vecMax.y >= r.vecMin.y &&
                                          o.fOpacity() > 0.001f;
                               });
}

bool UIElement_bAbsVisible(void* pElement)
{
    return tUICallOn<YElement>("UIElement_bAbsVisible", pElement, false,
                               [](YElement& o) { return o.bAbsVisible(); });
}

void UIElement_Enable(void* pElement, bool bEnable)
{
    UICallOn<YElement>("UIElement_Enable", pElement, [&](YElement& o) { o.SetEnabled(bEnable); });
}

void UIElement_Disable(void* pElement)
{
    UICallOn<YElement>("UIElement_Disable", pElement, [](YElement& o) { o.SetEnabled(false); });
}

bool UIElement_bEnabled(void* pElement)
{
    return tUICallOn<YElement>("UIElement_bEnabled", pElement, false,
                               [](YElement& o) { return o.bInputEnabled(); });
}

void UIElement_Focus(void* pElement, bool bFocus)
{
    UICallOn<YElement>("UIElement_Focus", pElement,
                       [&](YElement& o)
                       {
                           YElement* poFocused = YElement::m_poFocused;
                           if (!bFocus)
                           {
                               if (poFocused == &o && o.bOnFocusLost())
                                   YElement::m_poFocused = nullptr;
                           }
                           else if (poFocused != &o)
                           {
                               // The holder may keep the focus (an edit it cannot leave).
                               if (poFocused && !poFocused->bOnFocusLost())
                                   return;
                               YElement::m_poFocused = &o;
                               if (!o.bOnFocusGained())
                                   YElement::m_poFocused = nullptr;
                           }
                           o.RequestRepaint();
                       });
}

bool UIElement_bFocused(void* pElement)
{
    return tUICallOn<YElement>("UIElement_bFocused", pElement, false,
                               [](YElement& o) { return YElement::m_poFocused == &o; });
}

void UIElement_MoveToPosition(void* pElement, const char* szPosition, float fSeconds, int iEasing)
{
    Call("UIElement_MoveToPosition",
         [&]
         {
             const QString strPosition = strFromApi(szPosition);
             UICallOn<YElement>("UIElement_MoveToPosition", pElement,
                                [&](YElement& o) { o.MoveToPosition(strPosition, fSeconds, iEasing); });
         });
}

void UIElement_SetAttribute(void* pElement, const char* szName, const char* szValue)
{
    Call("UIElement_SetAttribute",
         [&]
         {
             const QString strName = strFromApi(szName);
             const QString strValue = strFromApi(szValue);
             UICallOn<YElement>("UIElement_SetAttribute", pElement,
                                [&](YElement& o)
                                {
                                    QXmlStreamAttributes oAttributes;
                                    oAttributes.append(strName, strValue);
                                    o.ParseClassAttributes(oAttributes);
                                    o.RequestLayout();
                                });
         });
}

void UIElement_SetLayoutAttribute(void* pElement, const char* szName, const char* szValue)
{
    Call("UIElement_SetLayoutAttribute",
         [&]
         {
             const QString strName = strFromApi(szName);
             const QString strValue = strFromApi(szValue);
             UICallOn<YElement>("UIElement_SetLayoutAttribute", pElement,
                                [&](YElement& o) { o.SetLayoutAttribute(strName, strValue); });
         });
}

void UIElement_SetStyle(void* pElement, const char* szStyle)
{
    Call("UIElement_SetStyle",
         [&]
         {
             const QString strStyle = strFromApi(szStyle);
             UICallOn<YElement>("UIElement_SetStyle", pElement, [&](YElement& o) { o.SetStyle(strStyle); });
         });
}
