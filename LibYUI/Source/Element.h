#pragma once

// The base of every element of the engine's retained-mode user interface: its data, its
// place in the tree, its layout, commands, states, input and painting. Elements form one
// tree under the root element, which is also the OpenGL widget that shows it; a group of
// operations (sets by name, frame requests, scripts, styles, the scale, the clip stack) is
// forwarded to the root, which answers them.
//
// Everything here runs on the GUI thread. Variables may change on any thread: the element
// moves what such a change does to the GUI thread (see ReceiveMessage).

#include "ElementObserver.h"
#include "ElementRect.h"
#include "ElementState.h"
#include "Math/Color.h"
#include "Math/Easing.h"
#include "Runtime/Broadcaster.h"
#include "Runtime/CommandExecutor.h"

#include <QString>
#include <QXmlStreamAttributes>
#include <Qt>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QXmlStreamReader;
class YColorSet;
class YCommand;
class YEnvironment;
class YFontSet;
class YImageSet;
class YScript;
class YVariable;

namespace Kv
{
class IProjectView;
}

class YElement;

// One pointer event as it reaches an element's handler: what happened, where (in the
// element's own coordinates), the wheel's delta and the keys held.
struct SYPointerEvent
{
    EYPointerEvent eKind = ePointerMove;
    TYElementPoint vecPoint;
    int iDelta = 0;
    Qt::KeyboardModifiers eModifiers = Qt::NoModifier;

    bool bShift() const { return eModifiers & Qt::ShiftModifier; }
    bool bCtrl() const { return eModifiers & Qt::ControlModifier; }
    bool bAlt() const { return eModifiers & Qt::AltModifier; }
};

// The input state of one element tree: who holds the pointer (captured), who is under it
// (hovered), who was pressed and who has the keyboard focus, and where the pointer is (root
// coordinates). The root makes it; its elements share it, so that an element that outlives
// its tree still finds one. None of the pointers names a destroyed element or one removed
// from the tree: destruction and removal clear them.
struct SYInputState
{
    YElement* poCaptured = nullptr;
    YElement* poHovered = nullptr;
    YElement* poPressed = nullptr;
    YElement* poFocused = nullptr;
    TYElementPoint vecPointer;
    // Told of every element that leaves the tree, after the pointers above (the root's
    // tooltip candidate).
    std::function<void(const YElement* poGone)> fnForget;
    // The project the tree shows, handed in by whoever builds the root (the main window);
    // null: the process's project.
    Kv::IProjectView* poProjectView = nullptr;
};

class YElement : public IYCommandExecutor, public IYReceiver, public IYElementObservable
{
public:
    class CAnchor;
    class CFactory;
    class CPosition;

    // Feedback values (the "SetFeedback" command).
    enum EFeedback
    {
        eFeedbackNone = 0,
        eFeedbackOK = 1,
        eFeedbackWarning = 2,
        eFeedbackError = 3,
    };

    // Builds an element under poParent from its style-expanded attributes ("name",
    // "visible", "opacity", "enabled", "focused", "zOrder", "platform", then "variable").
    // The element is not yet in the parent's child list.
    YElement(YElement* poParent, const QXmlStreamAttributes& oAttributes);
    // The element copies share their children, variable, positions and scripts; only scroll
    // bars would copy elements, and a receiver cannot be copied: not offered.
    YElement(const YElement&) = delete;
    YElement& operator=(const YElement&) = delete;
    // Clears every input pointer of its tree that names this element or a descendant.
    ~YElement() override;

    // ---- Virtual operations, in slot order ----
    void ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment) override;
    virtual void ExecuteCommandInContext(const YCommand& oCommand, YElement* poContext,
                                         const YEnvironment* poEnvironment);
    virtual void SetOpacity(float fOpacity);
    virtual TYElementRect oComputeRect(const TYElementRect& rectAvailable);
    virtual void Layout(const TYElementRect& rectAvailable);
    virtual void PushInitialValue() {}
    virtual void PaintShadow(const TYElementRect& /*rectAbsolute*/) {}
    virtual void PaintPopupShadow(const TYElementRect& /*rectAbsolute*/) {}
    virtual bool bAcceptsFocus() { return false; }
    virtual bool bOnFocusLost() { return true; }
    virtual bool bOnFocusGained() { return true; }
    virtual std::shared_ptr<YElement> poSelf();
    virtual std::shared_ptr<YColorSet> poColorSet(const QString& strName);
    virtual std::shared_ptr<YImageSet> poImageSet(const QString& strName, bool bWarn);
    virtual std::shared_ptr<YFontSet> poFontSet(const QString& strName);
    virtual void RequestLayout();
    virtual QString strText(const QString& strKey);
    virtual void RequestRepaint();
    virtual void RequestPopupPaint();
    // With no context element, this element is the context.
    virtual void RunScript(const YScript& oScript, YElement* poContext, const YEnvironment* poEnvironment);
    virtual void ApplyStyle(QXmlStreamAttributes& oAttributes);
    virtual float fUIScale();
    virtual bool bPushClip(const TYElementRect& rectClip, bool bIntersect);
    virtual void PopClip();
    virtual TYElementRect oCurrentClip();
    virtual bool bHandleSpecialChild(QXmlStreamReader& oReader, YElement* poParent);
    virtual YElement* poFindElement(const QString& strName);
    virtual void ParseClassAttributes(const QXmlStreamAttributes& /*oAttributes*/) {}
    virtual int iNaturalWidth() { return 0; }
    virtual int iNaturalHeight(const TYElementRect& /*rectAvailable*/) { return 0; }
    virtual bool bClipsOwnPainting() { return true; }
    virtual void Tick(float /*fSeconds*/) {}
    virtual void Paint(const TYElementRect& /*rectAbsolute*/) {}
    virtual void PaintForeground(const TYElementRect& /*rectAbsolute*/) {}
    virtual bool bHasOpenPopup() { return false; }
    virtual void PaintPopup(const TYElementRect& /*rectAbsolute*/) {}
    virtual void ExecuteClassCommand(const YCommand& /*oCommand*/) {}
    virtual void OnVariableChanged() {}
    virtual void OnVariableTempChanged() {}
    virtual void OnCreated();
    virtual void OnShown() {}
    virtual void OnHidden() {}
    virtual void OnRectChanged(bool /*bChanged*/) {}
    // The element's handling of a pointer event: the base tells the observers of hover enter
    // and exit (and repaints) and of the wheel, and takes none (false).
    virtual bool bOnPointer(const SYPointerEvent& oEvent);
    virtual bool bOnKeyEvent(bool /*bPressed*/, int /*iKey*/, Qt::KeyboardModifiers /*eModifiers*/,
                             const QString& /*strText*/)
    {
        return false;
    }
    virtual EYElementState eState();
    virtual void ReleaseGLResources() {}
    virtual void SetCursor();
    // Before drawing into rectDrawn (root coordinates, logical pixels): makes the GL scissor
    // cut the drawing at the current clip. The clip stack sets no GL state itself, because a
    // change of the scissor box costs a software renderer a flush of the frame; the scissor
    // is set only when a drawing reaches past the clip. GL code of elements that draws
    // without knowing its extent calls PrepareClipForAnyExtent. Forwarded.
    virtual void PrepareClip(const TYElementRect& rectDrawn);
    // PrepareClip for a drawing that may reach anywhere (image sets with oversize or
    // rotation, text, bands wider than their element): the scissor cuts it at the clip.
    void PrepareClipForAnyExtent();
    // After code that changed the scissor behind the tree's back (a QPainter): the next
    // PrepareClip sets it again. Forwarded.
    virtual void ForgetAppliedClip();

    // The variable's receive operation. A variable calls it on the thread that changed it;
    // the element handles the change on the GUI thread (queued when it came from another
    // thread), because what it does changes what the GUI thread paints.
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override;

    // ---- Common attributes ----
    // The position, hover scripts, margins, padding, active area, tooltip, the onCreate,
    // onShow and onHide scripts, then the class's own attributes. Hover scripts from the
    // attributes replace those of an earlier parse.
    void ParseCommonAttributes(const QXmlStreamAttributes& oAttributes);
    // Up to four comma-separated integers (see the definition for the exact rule).
    static bool ParseIntList(int aiValues[4], const QString& strText, bool bSingleAllowed);
    // "alignH"/"alignh" and "alignV"/"alignv" into text alignment codes; other values leave
    // the codes as they were.
    static void ParseAlignment(const QXmlStreamAttributes& oAttributes, int& iAlignH, int& iAlignV);

    // ---- Tree ----
    void AddChild(const std::shared_ptr<YElement>& poChild);
    // As UI XML attaches children: before the first child of greater zOrder (equal ones keep
    // their reading order); the name index takes the later of two same-named children; no
    // layout is requested.
    void InsertChild(const std::shared_ptr<YElement>& poChild);
    void RemoveChild(const std::shared_ptr<YElement>& poChild);
    void RemoveChildByPath(const QString& strPath);
    void BringChildToFront(const std::shared_ptr<YElement>& poChild);
    void SendChildToBack(const std::shared_ptr<YElement>& poChild);
    QString strPath() const;
    YElement* poFindDescendant(const QString& strName);
    YElement* poFindByPath(const QString& strPath);
    bool bAbsVisible() const;
    bool bInputEnabled() const;
    TYElementRect LocalToAbsoluteRect(const TYElementRect& rect) const;
    TYElementPoint LocalToAbsolutePoint(const TYElementPoint& vecPoint) const;
    TYElementPoint AbsoluteToLocal(const TYElementPoint& vecPoint) const;
    void ReleaseGLResourcesRecursive();
    static YElement* poCommonAncestor(YElement* a, YElement* b);

    // ---- Positions and layout ----
    void MoveToPosition(const QString& strName, float fSeconds, int iEasing);
    void MoveTo(const TYElementPoint& vecTopLeft);
    // Moves the laid-out rect (and the active area in its frame) without a layout: how a
    // scrolling parent offsets its children after laying them out.
    void ShiftRect(int iDx, int iDy);
    void SetPositionRect(const TYElementPoint& vecTopLeft, const QString& strWidth, const QString& strHeight);
    // Adds or replaces the named position (the UI XML's "position" children).
    void AddNamedPosition(const std::shared_ptr<CPosition>& poPosition);
    // Makes the named position current at once (no move, no layout); nothing when there is
    // none of that name.
    void UseNamedPosition(const QString& strName);
    // Whether the current position holds the rule.
    bool bHasLeft() const;
    bool bHasTop() const;
    bool bHasRight() const;
    bool bHasBottom() const;
    bool bHasCenterH() const;
    bool bHasCenterV() const;
    // Whether the current position fixes the width: "width", or "left" and "right" without
    // "centerh", or "centerh" with "left" or "right". The same for the height.
    bool bFixedWidth() const;
    bool bFixedHeight() const;

    // ---- States, styles, variables, observers ----
    void SetStyle(const QString& strStyle);
    void SetLayoutAttribute(const QString& strName, const QString& strValue);
    void AttachVariable(const QString& strName);
    void AddOnHoverEnter(const QString& strScript);
    void AddOnHoverExit(const QString& strScript);
    void AddCommand(const QString& strName, const std::shared_ptr<YScript>& poScript);

    // ---- Input ----
    bool bDispatchPointerEvent(int iCode, const TYElementPoint& vecPoint, int iDelta,
                               Qt::KeyboardModifiers eModifiers);
    // The event of that code for this element (the point in its coordinates), handed to its
    // handler as a typed event.
    bool bOnPointerEvent(int iCode, const TYElementPoint& vecPoint, int iDelta,
                         Qt::KeyboardModifiers eModifiers)
    {
        return bOnPointer({EYPointerEvent(iCode), vecPoint, iDelta, eModifiers});
    }
    bool bDispatchKeyEvent(bool bPressed, int iKey, Qt::KeyboardModifiers eModifiers, const QString& strText);
    YElement* poTooltipElementAt(const TYElementPoint& vecPoint);
    // The element's tree gives it the pointer: moves and releases go to it until released.
    static void CapturePointer(YElement* poElement);
    // The capture of this element's tree ends.
    void ReleasePointer();
    // Hover exits from poPrevious up to the common ancestor and enters down to the holder
    // (the captured element, else the hovered one) of this element's tree.
    void NotifyHoverTransition(YElement* poPrevious);
    // The input state of the element's tree.
    SYInputState& oInput() const { return *m_pxInput; }
    // The project this element's tree shows.
    Kv::IProjectView& oProjectView() const;
    void ResetCursor();

    // ---- Painting and animation ----
    void PaintTree();
    void PaintPopupTree();
    void PaintOwnShadow();
    void UpdateAnimations(float fSeconds);
    void StartFade(bool bFadeOut, float fSeconds);
    static void FillRect(YElement* poElement, const TYElementRect& rect, const TYColor<float>& clr);
    void FrameRect(const TYElementRect& rect, const TYColor<float>& clr, int iLeft, int iTop, int iRight,
                   int iBottom);
    static void DrawLine(YElement* poElement, const TYElementPoint& vecStart, const TYElementPoint& vecEnd,
                         const TYColor<float>& clr, float fWidth);
    void DrawProgressArc(const TYElementRect& rect, const TYColor<float>& clrRing, const TYColor<float>& clrProgress,
                         int iPenWidth, double dFraction);
    // The image of the state from an image set, and text with a font set, at the root's UI
    // scale and the element's opacity; prectContent grows by what was drawn.
    void DrawImageSet(YImageSet& oSet, const TYElementRect& rect, int iState, int iFrame = 0, float fAngle = 0,
                      TYElementRect* prectContent = nullptr);
    void DrawText(YFontSet& oSet, const QString& strText, const TYElementPoint& vecPosition,
                  const TYColor<float>& clr, int iAlignH, int iAlignV, TYElementRect* prectContent = nullptr);

    // ---- Access ----
    const QString& strClassName() const { return m_strClassName; }
    void SetClassName(const QString& strName) { m_strClassName = strName; }
    const QString& strName() const { return m_strName; }
    const QString& strTooltip() const { return m_strTooltip; }
    void SetTooltip(const QString& strTooltip) { m_strTooltip = strTooltip; }
    const QString& strVariableName() const { return m_strVariableName; }
    const std::shared_ptr<YVariable>& poVariable() const { return m_poVariable; }
    const QXmlStreamAttributes& oStoredAttributes() const { return m_oStoredAttributes; }
    void SetStoredAttributes(const QXmlStreamAttributes& oAttributes) { m_oStoredAttributes = oAttributes; }
    YElement* poRoot() const { return m_poRoot; }
    YElement* poParent() const { return m_poParent; }
    const std::vector<std::shared_ptr<YElement>>& apoChildren() const { return m_apoChildren; }
    const TYElementRect& oRect() const { return m_rect; }
    const TYElementRect& oLayoutRect() const { return m_rectLayout; }
    const int* aiMargins() const { return m_aiMargins; }
    const int* aiPadding() const { return m_aiPadding; }
    // Widgets fill it while painting with the union of what they drew.
    TYElementRect& oActiveArea() { return m_rectActiveArea; }
    const TYElementRect& oActiveArea() const { return m_rectActiveArea; }
    bool bFullActiveArea() const { return m_bFullActiveArea; }
    float fOpacity() const { return m_fOpacity; }
    float fFadeSpeed() const { return m_fFadeSpeed; }
    float fMoveProgress() const { return m_fMoveProgress; }
    int iZOrder() const { return m_iZOrder; }
    int iFeedback() const { return m_iFeedback; }
    bool bEnabled() const { return m_bEnabled; }
    // A change is drawn at the next frame (from any caller: the app's thread included).
    void SetEnabled(bool bEnabled);
    const std::shared_ptr<CPosition>& poCurrentPosition() const { return m_poCurrentPosition; }
    const std::shared_ptr<YScript>& poOnCreate() const { return m_poOnCreate; }
    const std::shared_ptr<YScript>& poOnShow() const { return m_poOnShow; }
    const std::shared_ptr<YScript>& poOnHide() const { return m_poOnHide; }

protected:
    // The root variant: no parent and no root, an empty position as the current one.
    YElement();

    // Clears the input pointers of poGone's tree that name it or an element below it, then
    // tells the tree's forget hook.
    static void ForgetSubtree(const YElement* poGone);
    // Whether po is poTop or lies below it.
    static bool bSubtreeHolds(const YElement* poTop, const YElement* po);
    // Takes every entry of the child out of the list and its own name index entry; clears
    // the process-wide pointers into it first.
    void DetachChild(const YElement* poChild);
    // Whether the observer is still registered (observers may go while others are called).
    bool bHasObserver(const IYElementObserver* poObserver) const;

    QXmlStreamAttributes m_oStoredAttributes;
    QString m_strClassName = QStringLiteral("Element");
    QString m_strName;
    QString m_strVariableName;
    QString m_strTooltip;
    std::shared_ptr<YVariable> m_poVariable;
    YElement* m_poRoot = nullptr;
    YElement* m_poParent = nullptr;
    std::vector<std::shared_ptr<YElement>> m_apoChildren;
    std::map<QString, std::shared_ptr<YElement>> m_mapNamedChildren;
    TYElementRect m_rect;
    int m_aiMargins[4] = {0, 0, 0, 0};
    int m_aiPadding[4] = {0, 0, 0, 0};
    TYElementRect m_rectLayout;
    TYElementRect m_rectActiveArea;
    bool m_bFullActiveArea = false;
    float m_fOpacity = 1.0f;
    float m_fFadeSpeed = 0.0f;
    std::map<QString, std::shared_ptr<CPosition>> m_mapPositions;
    std::shared_ptr<CPosition> m_poCurrentPosition;
    TYElementRect m_rectMoveStart;
    float m_fMoveProgress = 1.0f;
    float m_fMoveSpeed = 0.0f;
    FYEasing m_fnEasing = nullptr;
    int m_iZOrder = 0;
    int m_iFeedback = eFeedbackNone;
    bool m_bEnabled = true;
    bool m_bDragPressed = false;
    TYElementPoint m_vecDragStart;
    TYElementPoint m_vecDragRectOrigin;
    std::shared_ptr<YScript> m_poOnCreate;
    std::shared_ptr<YScript> m_poOnShow;
    std::shared_ptr<YScript> m_poOnHide;
    std::map<QString, std::shared_ptr<YScript>> m_mapCommands;

private:
    void ExecuteCommonCommand(const YCommand& oCommand, const YEnvironment* poEnvironment);
    void ExecuteIf(bool bWhen, const QStringList& astrArguments, const YEnvironment* poEnvironment);
    void SetFeedbackByName(const QString& strName);
    bool bShowOrHide(const QStringList& astrArguments, bool bShow);
    YElement* poFindStep(const QString& strStep);
    void AddHoverObserver(const QString& strEnter, const QString& strExit, bool bFromAttributes);
    void RemoveAttributeHoverObservers();
    bool bVisibleHere() const;
    TYElementRect oAbsoluteRect() const;

    // The hover observers this element made; the two made from its attributes are replaced
    // when the attributes are parsed again.
    std::vector<std::unique_ptr<YElementCallbackObserver>> m_apoOwnedObservers;
    std::vector<IYElementObserver*> m_apoAttributeObservers;
    // Lives as long as the element: changes queued to the GUI thread check it first.
    std::shared_ptr<int> m_poAlive = std::make_shared<int>(0);
    // The tree's input state: the root's own, shared by every element made below it.
    std::shared_ptr<SYInputState> m_pxInput;
};
