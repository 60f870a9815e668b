#pragma once

// A parameter that its shaper reads on some paths only (a mesh file's repair policies, which
// an archive never reads): binding leaves it out, and the body reads the argument when its
// path needs it, through the kind it is declared with and with that kind's messages:
//
//     TOnDemand<TParam<float>> m_fBias{this, SFloatSlider{"fBias", YTr("Bias"), 0, -1, 1, 1, {}}};
//     ...
//     float fBias = 0;
//     if (!oCall.bRead(m_fBias, fBias))
//         return false;
//
// It is the declared kind itself, marked: its description, slot and value are the kind's, so
// the signature, panels and generated files are the same as for a parameter read at once.

#include "Framework/TypedParameters.h"

#include <utility>

namespace Kv
{

// TKind is a declared kind (TParam<float>, TParam<QString>, ...), built from the same
// arguments; the kinds are not final for this.
template <class TKind> class TOnDemand final : public TKind
{
public:
    template <class... TArgs>
    explicit TOnDemand(CParameterList* poOwner, TArgs&&... aArgs)
        : TKind(poOwner, std::forward<TArgs>(aArgs)...)
    {
        this->ReadOnDemand();
    }
};

} // namespace Kv
