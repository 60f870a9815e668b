/*
 * Lets a container follow its own drag while it is movable. SetMovable registers the member
 * observer with the container itself, and a reported move then comes back through OnMoved, which
 * places the container at the given point. Turning this off removes the observer and clears its
 * link.
 */
#include "Container.h"

#include <algorithm>

void YContainerObserver::OnMoved(YElement* /*poElement*/, const TYElementPoint& vecTopLeft)
{
    m_vecLast = vecTopLeft;
    if (m_poContainer)
        m_poContainer->MoveTo(vecTopLeft);
}

YContainer::YContainer(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YElement(poParent, oAttributes)
{
}

YContainer::~YContainer()
{
    // The mover is a member and dies before the base class, so its pointer must leave the observer
    // list first.
    SetMovable(false);
}

void YContainer::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    if (oAttributes.hasAttribute(QStringLiteral("movable")))
        SetMovable(oAttributes.value(QStringLiteral("movable")).compare(QLatin1String("true"), Qt::CaseInsensitive) ==
                   0);
}

void YContainer::SetMovable(bool bMovable)
{
    if (bMovable == m_bMovable)
        return;
    if (bMovable)
    {
        m_oMover.m_vecLast = TYElementPoint(0, 0);
        m_oMover.m_poContainer = this;
        AddObserver(&m_oMover);
    }
    else
    {
        IYElementObserver* poMover = &m_oMover;
        m_apoObservers.erase(std::remove(m_apoObservers.begin(), m_apoObservers.end(), poMover), m_apoObservers.end());
        m_oMover.m_vecLast = TYElementPoint(0, 0);
        m_oMover.m_poContainer = nullptr;
    }
    m_bMovable = bMovable;
}
