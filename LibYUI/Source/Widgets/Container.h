#pragma once

// Elements that group others and that the user may drag around the screen (panels and
// grids derive from it), and the observer that moves a movable container where its drag
// says.

#include "Element.h"

class YContainer;

// Registered with its own container while that is movable: places it at each reported
// top-left point. Its other operations do nothing.
class YContainerObserver : public IYElementObserver
{
public:
    void OnMoved(YElement* poElement, const TYElementPoint& vecTopLeft) override;

    // The last point it was told, and its container (none while not movable).
    TYElementPoint m_vecLast;
    YContainer* m_poContainer = nullptr;
};

class YContainer : public YElement
{
public:
    YContainer(YElement* poParent, const QXmlStreamAttributes& oAttributes);
    ~YContainer() override;

    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    bool bOnPointer(const SYPointerEvent& oEvent) override;

    // Registers the mover with the container (or takes it out); nothing when unchanged.
    void SetMovable(bool bMovable);
    bool bMovable() const { return m_bMovable; }
    // Right-button drags over the container are reported to its observers (OnDragged).
    void SetDragReporting(bool bOn) { m_bDragReporting = bOn; }
    bool bDragReporting() const { return m_bDragReporting; }
    // This container or the first movable container above it; none at the root.
    YContainer* poMovableAncestor();

protected:
    bool m_bMovable = false;
    YContainerObserver m_oMover;
    bool m_bDragReporting = false;
    // A left-button move drag: pointer (root coordinates) and rect origin at the press.
    bool m_bMoving = false;
    TYElementPoint m_ptPressPointer;
    TYElementPoint m_ptOriginAtPress;
    // A right-button drag that is reported.
    bool m_bRightDown = false;
    bool m_bRightDragging = false;
    TYElementPoint m_ptRightPress;
    TYElementPoint m_ptRightLast;
};
