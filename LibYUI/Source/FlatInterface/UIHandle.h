#pragma once

// What the user-interface families of the flat interface share: the handle kind of elements,
// handles whose last share is released on the main thread, and the border guards that run an
// export's body on the main thread.
//
// All UI state belongs to the main thread, while apps call from their own threads. Every
// export that reads or changes an element, the display, the image plane or the node editor
// therefore runs its body there through CMainThreadExecutor::ExecuteInMainThread, blocking
// (on the main thread it runs at once). Arguments are converted in the calling thread and
// captured by value; handle checks and errors happen in the calling thread too, so that the
// app reads its own error back. Without an executor (no event loop) a body does not run and
// the export answers its neutral value.

#include "Concurrency/MainThreadExecutor.h"
#include "Element.h"
#include "Utilities/Handle.h"

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

class YRootElement;

namespace Kv::FlatInterface
{

// Every element class travels in boxes of YElement: a handle of any element may be given
// where an element is taken, and the widget families check the class.
template <class T>
requires std::is_base_of_v<YElement, T>
struct THandleKind<T>
{
    using type = YElement;
};

// Runs the body on the main thread and waits; its result, or tFallback when no main thread
// runs bodies. An exception of the body is thrown again here, in the caller's guard.
template <class TResult, class FBody> TResult tOnMainThread(TResult tFallback, FBody&& fnBody)
{
    TResult tResult = std::move(tFallback);
    std::exception_ptr poException;
    Kv::CMainThreadExecutor::ExecuteInMainThread(
        [&]
        {
            try
            {
                tResult = fnBody();
            }
            catch (...)
            {
                poException = std::current_exception();
            }
        },
        true);
    if (poException)
        std::rethrow_exception(poException);
    return tResult;
}

template <class FBody> void OnMainThread(FBody&& fnBody)
{
    tOnMainThread(0,
                  [&]
                  {
                      fnBody();
                      return 0;
                  });
}

// A share of the object for a handle: the object stays alive as long as the handle, and the
// handle's last release hands the object's share to the main thread, so that a UI object
// never ends on an app's thread. Empty for an empty pointer.
template <class T> struct TUIRelease
{
    std::shared_ptr<T> poHeld;
    void operator()(T*)
    {
        auto poLast = std::make_shared<std::shared_ptr<T>>(std::move(poHeld));
        Kv::CMainThreadExecutor::ExecuteInMainThread([poLast] { poLast->reset(); }, false);
    }
};

template <class T> std::shared_ptr<T> poUIShare(std::shared_ptr<T> poObject)
{
    if (!poObject)
        return nullptr;
    T* p = poObject.get();
    return std::shared_ptr<T>(p, TUIRelease<T>{std::move(poObject)});
}

// The object's own share behind a handle's share (the share itself when it is one).
template <class T> std::shared_ptr<T> poOwnShare(const std::shared_ptr<T>& poObject)
{
    if (const auto* poRelease = std::get_deleter<TUIRelease<T>>(poObject))
        return poRelease->poHeld;
    return poObject;
}

// A new handle sharing the UI object (empty pointer: empty handle).
template <class T> void* pNewUIHandle(std::shared_ptr<T> poObject)
{
    return pNewHandle(poUIShare(std::move(poObject)));
}

// The root element as an element share; empty when there is no root (no user interface).
// Main thread.
std::shared_ptr<YElement> poRootShare();
// The element's share: the root's from its owner, any other from its parent's list; empty
// for an element that is in no tree. Main thread.
std::shared_ptr<YElement> poElementShare(YElement* poElement);
// The element of a dotted path from the root (prefixes as YElement::poFindByPath); empty
// when there is no root or nothing is found. Main thread.
std::shared_ptr<YElement> poFindFromRoot(const QString& strPath);

// Member functions of UI objects: the handle is checked in the calling thread (a null, empty
// or foreign handle reports "<export>: invalid handle" and answers tFallback), the body runs
// on the main thread with the object (a T&).
template <class T, class TResult, class FBody>
TResult tUICallOn(const char* szExport, void* pHandle, TResult tFallback, FBody&& fnBody) noexcept
{
    return tCall(szExport, tFallback,
                 [&]() -> TResult
                 {
                     const std::shared_ptr<T> poObject = poObjectOf<T>(szExport, pHandle);
                     if (!poObject)
                         return tFallback;
                     return tOnMainThread(tFallback, [&]() -> TResult { return fnBody(*poObject); });
                 });
}

template <class T, class FBody> void UICallOn(const char* szExport, void* pHandle, FBody&& fnBody) noexcept
{
    tUICallOn<T>(szExport, pHandle, 0,
                 [&](T& oObject)
                 {
                     fnBody(oObject);
                     return 0;
                 });
}

template <class T, class FBody>
char* szUICallTextOn(const char* szExport, void* pHandle, FBody&& fnBody) noexcept
{
    return szToApi(
        tUICallOn<T>(szExport, pHandle, QString(), [&](T& oObject) { return QString(fnBody(oObject)); }));
}

// A member function whose body yields a UI object: a new handle sharing it (empty when the
// body gives none); no handle (null) after an invalid handle or an exception.
template <class T, class FBody>
void* pUICallHandleOn(const char* szExport, void* pHandle, FBody&& fnBody) noexcept
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const std::shared_ptr<T> poObject = poObjectOf<T>(szExport, pHandle);
                     if (!poObject)
                         return nullptr;
                     auto po =
                         tOnMainThread(decltype(fnBody(*poObject))(), [&] { return fnBody(*poObject); });
                     return pNewUIHandle(std::move(po));
                 });
}

// A free function whose body (on the main thread) yields a UI object: a new handle sharing it.
template <class FBody> void* pUICallHandle(const char* szExport, FBody&& fnBody) noexcept
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     auto po = tOnMainThread(decltype(fnBody())(), [&] { return fnBody(); });
                     return pNewUIHandle(std::move(po));
                 });
}

// The lookups of the widget families: the element of the path from the root, an empty
// handle unless it is a T.
template <class T> void* pLookup(const char* szExport, const char* szPath) noexcept
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const QString strPath = strFromApi(szPath);
                     std::shared_ptr<YElement> po = tOnMainThread(std::shared_ptr<YElement>(),
                                                                  [&]() -> std::shared_ptr<YElement>
                                                                  {
                                                                      std::shared_ptr<YElement> poFound =
                                                                          poFindFromRoot(strPath);
                                                                      if (!dynamic_cast<T*>(poFound.get()))
                                                                          return nullptr;
                                                                      return poFound;
                                                                  });
                     return pNewUIHandle(std::move(po));
                 });
}

// The callback setters: nothing at all for a null or empty handle; a foreign one is refused
// as by the other member functions.
template <class T>
void SetCallbackOn(const char* szExport, void* pHandle, void (*pfnCallback)(),
                   void (T::*pfnSetter)(void (*)()))
{
    if (!pHandle || !static_cast<const CHandleBox*>(pHandle)->bHasObject())
        return;
    UICallOn<T>(szExport, pHandle, [&](T& oWidget) { (oWidget.*pfnSetter)(pfnCallback); });
}

} // namespace Kv::FlatInterface
