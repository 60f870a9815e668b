#include "Modelling/FieldCopy.h"

#include "DensityField/DensityField.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/Error.h"

#include <new>

namespace Kv
{

std::shared_ptr<CDensityField> poFullCopy(const CDensityField& oSource, const char* pszShaper)
{
    // The copy constructor reports a failed copy only through the error texts (and leaves
    // an empty field behind), so the calling thread's last error tells.
    YClearThreadError();
    std::shared_ptr<CDensityField> poCopy;
    try
    {
        poCopy = std::make_shared<CDensityField>(oSource);
    }
    catch (const std::bad_alloc&)
    {
        poCopy.reset();
    }
    if (!poCopy || !strYLastError(true).isEmpty())
        return bOutOfMemory(pszShaper), nullptr;
    return poCopy;
}

} // namespace Kv
