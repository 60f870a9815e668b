/*
 * Turns raw element pointers and dotted paths into owning shares, passing an empty share on when
 * there is no root or nothing is found.
 */
#include "FlatInterface/UIHandle.h"

#include "RootElement.h"

namespace Kv::FlatInterface
{

std::shared_ptr<YElement> poRootShare()
{
    if (!YRootElement::m_ppxShared || !*YRootElement::m_ppxShared)
        return nullptr;
    return std::static_pointer_cast<YElement>(*YRootElement::m_ppxShared);
}

std::shared_ptr<YElement> poElementShare(YElement* poElement)
{
    if (!poElement)
        return nullptr;
    // The root's share comes from its owner's pointer, so it does not go through poSelf().
    if (YRootElement::m_poRoot && poElement == static_cast<YElement*>(YRootElement::m_poRoot))
        return poRootShare();
    return poElement->poSelf();
}

std::shared_ptr<YElement> poFindFromRoot(const QString& strPath)
{
    const std::shared_ptr<YElement> poRoot = poRootShare();
    return poRoot ? poElementShare(poRoot->poFindByPath(strPath)) : nullptr;
}

} // namespace Kv::FlatInterface
