#pragma once

// A parameter that its shaper reads on some paths only (a mesh file's repair policies, which
// an archive never reads): binding checks nothing, and the body reads the argument when the
// path needs it, through the kind it is declared with and with that kind's messages:
//
//     TDeferredParam<TParam<float>> m_fBias{this, SFloatSlider{"fBias", YTr("Bias"), 0, -1, 1, 1, {}}};
//     ...
//     float fBias = 0;
//     if (!oCall[m_fBias].bRead(fBias))
//         return false;
//
// Its description is the declared kind's, so the signature, panels and generated files are
// the same as for a parameter read at once.

#include "Framework/TypedParameters.h"

#include <utility>

namespace Kv
{

template <class T> class TDeferred;

namespace Deferred
{
// The value type of a declared kind (the T of its TParamOf<T>).
template <class T> T tValueOf(const TParamOf<T>*);
template <class TKind> using TValueOf = decltype(tValueOf(static_cast<const TKind*>(nullptr)));
} // namespace Deferred

// The bound value of a deferred parameter: the call it was bound in and the declared kind
// that reads it.
template <class T> class TDeferred
{
public:
    TDeferred() = default;
    TDeferred(const TParamOf<T>* poKind, const CCall* poCall) : m_poKind(poKind), m_poCall(poCall) {}

    // Reads the argument now, as the declared kind reads it; false after its message.
    bool bRead(T& tOut) const
    {
        if (!m_poKind || !m_poCall)
            return false;
        CCall oNow(m_poCall->oArguments(), m_poCall->poGivenRecipe(), m_poCall->strShaper(), 1,
                   m_poCall->poField());
        if (!m_poKind->bRead(oNow))
            return false;
        tOut = oNow[*m_poKind];
        return true;
    }

private:
    const TParamOf<T>* m_poKind = nullptr;
    // The call outlives its values, this one included.
    const CCall* m_poCall = nullptr;
};

// TKind is a declared kind (TParam<float>, TParam<QString>, ...) built from the description;
// it lives in a list of its own, as the only parameter of that list.
template <class TKind> class TDeferredParam final : public TParamOf<TDeferred<Deferred::TValueOf<TKind>>>
{
public:
    using TValue = Deferred::TValueOf<TKind>;

    template <class TDescription>
    TDeferredParam(CParameterList* poOwner, TDescription oDescription, SDocLine oDoc = {})
        : TParamOf<TDeferred<TValue>>(poOwner, oDescription.strName, std::move(oDoc)),
          m_oKind(&m_oOwnList, std::move(oDescription))
    {
    }

    std::shared_ptr<CShaperParameter> poDescribe() const override { return m_oKind.poDescribe(); }
    // Never fails: the argument is read when the body asks for it.
    bool bRead(CCall& oCall) const override
    {
        oCall.oSlot(this->nSlot()) = TDeferred<TValue>(&m_oKind, &oCall);
        return true;
    }

private:
    // Declared before the kind, which adds itself to it.
    CParameterList m_oOwnList;
    TKind m_oKind;
};

} // namespace Kv
