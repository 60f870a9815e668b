#pragma once

// Handles: how an engine object crosses the flat interface. A handle is a pointer to a box
// on the engine heap that holds one std::shared_ptr share of the object (possibly empty).
// The app owns every handle it receives and frees it with any family's "__Dispose" export
// (one body for all); "__bIsObject" of any family tells whether a handle holds an object.
// Handles given as arguments are borrowed: an export that keeps the object copies the share.
//
// Boxes are typed by the kind of the object: the base class that apps may pass where
// another class of the same kind is taken. Geometry and operand handles (density fields,
// assemblies, lattices, point clouds, geometries, UV maps, operands) are all one kind,
// Kv::IOperand::IItem; a progress handle holds an IYActionProgress; classes without such a
// base (QImage, QByteArray) are their own kind. An export finds its object with poObjectOf,
// which checks the box's kind and then the object's class, so a handle of another kind or
// class is refused with "<export>: invalid handle" instead of being read as something else.
//
// Adding a kind: specialise THandleKind below for the base class (a header of a layer
// above adds its own specialisation next to its families, included by all of them).

#include "Framework/ShaperParameter.h"
#include "GeometryInstance/Operand.h"
#include "Runtime/ActionProgress.h"
#include "Utilities/FlatInterface.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace Kv::FlatInterface
{

// The box a handle points to.
class CHandleBox
{
public:
    virtual ~CHandleBox() = default;
    virtual bool bHasObject() const = 0;
};

template <class TKind> class THandleBox final : public CHandleBox
{
public:
    explicit THandleBox(std::shared_ptr<TKind> poObject) : m_poObject(std::move(poObject)) {}
    bool bHasObject() const override { return m_poObject != nullptr; }
    const std::shared_ptr<TKind>& poObject() const { return m_poObject; }

private:
    const std::shared_ptr<TKind> m_poObject;
};

// The kind whose boxes carry objects of class T.
template <class T> struct THandleKind
{
    using type = T;
};
template <class T>
requires std::is_base_of_v<Kv::IOperand::IItem, T>
struct THandleKind<T>
{
    using type = Kv::IOperand::IItem;
};
template <class T>
requires std::is_base_of_v<IYActionProgress, T>
struct THandleKind<T>
{
    using type = IYActionProgress;
};
template <class T>
requires std::is_base_of_v<Kv::CShaperParameter, T>
struct THandleKind<T>
{
    using type = Kv::CShaperParameter;
};
template <class T> using THandleKindOf = typename THandleKind<T>::type;

// Reports "<export>: invalid handle".
void ReportInvalidHandle(const char* szExport);

// A new handle sharing the object (an empty pointer gives an empty handle). Throws
// std::bad_alloc when the box cannot be allocated: call it inside the border guard.
template <class T> void* pNewHandle(std::shared_ptr<T> poObject)
{
    CHandleBox* poBox = new THandleBox<THandleKindOf<T>>(std::move(poObject));
    return poBox;
}

// The handle's object as T; empty after reporting "<export>: invalid handle" when the handle
// is null or empty, or holds an object of another kind or class.
template <class T> std::shared_ptr<T> poObjectOf(const char* szExport, void* pHandle)
{
    using TKind = THandleKindOf<T>;
    std::shared_ptr<T> poObject;
    if (pHandle)
    {
        const auto* poBox = dynamic_cast<const THandleBox<TKind>*>(static_cast<const CHandleBox*>(pHandle));
        if (poBox)
        {
            if constexpr (std::is_same_v<T, TKind>)
                poObject = poBox->poObject();
            else
                poObject = std::dynamic_pointer_cast<T>(poBox->poObject());
        }
    }
    if (!poObject)
        ReportInvalidHandle(szExport);
    return poObject;
}

// The border guard for a member function: runs the body on the handle's object (a T&) and
// answers its result; tFallback after an invalid handle or an escaping exception.
template <class T, class TResult, class FBody>
TResult tCallOn(const char* szExport, void* pHandle, TResult tFallback, FBody&& fnBody) noexcept
{
    return tCall(szExport, tFallback,
                 [&]() -> TResult
                 {
                     const std::shared_ptr<T> poObject = poObjectOf<T>(szExport, pHandle);
                     if (!poObject)
                         return tFallback;
                     return fnBody(*poObject);
                 });
}

template <class T, class FBody> void CallOn(const char* szExport, void* pHandle, FBody&& fnBody) noexcept
{
    Call(szExport,
         [&]
         {
             if (const std::shared_ptr<T> poObject = poObjectOf<T>(szExport, pHandle))
                 fnBody(*poObject);
         });
}

// A member function whose body yields a text: empty after an invalid handle or an exception.
template <class T, class FBody>
char* szCallTextOn(const char* szExport, void* pHandle, FBody&& fnBody) noexcept
{
    return szCallText(szExport,
                      [&]() -> QString
                      {
                          const std::shared_ptr<T> poObject = poObjectOf<T>(szExport, pHandle);
                          return poObject ? QString(fnBody(*poObject)) : QString();
                      });
}

// An export whose body yields an object (a std::shared_ptr): a new handle sharing it, or no
// handle (null) after an exception.
template <class FBody> void* pCallHandle(const char* szExport, FBody&& fnBody) noexcept
{
    return tCall(szExport, static_cast<void*>(nullptr), [&] { return pNewHandle(fnBody()); });
}

// A member function whose body yields an object: a new handle sharing it; no handle (null)
// after an invalid handle or an exception.
template <class T, class FBody>
void* pCallHandleOn(const char* szExport, void* pHandle, FBody&& fnBody) noexcept
{
    return tCallOn<T>(szExport, pHandle, static_cast<void*>(nullptr),
                      [&](T& oObject) { return pNewHandle(fnBody(oObject)); });
}

} // namespace Kv::FlatInterface
