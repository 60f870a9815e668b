/*
 * Implements the base of the UI element tree: construction from XML attributes, child lists,
 * lookup by name or path, coordinates, variables and hover scripts. Parents own their children
 * through shared pointers, while the links to parent and root are raw pointers, so removal and
 * destruction must clear them. Elements built under a parent share its input state, which is why
 * an element leaving the tree goes through ForgetSubtree. Services such as layout, repaint, styles
 * and clipping are forwarded to the root; an element without a root answers with a neutral value.
 * Variable changes can arrive on other threads and are handed to the GUI thread before the element
 * reacts.
 */
#include "Element.h"

#include "Concurrency/MainThreadExecutor.h"
#include "ElementPosition.h"
#include "Project/ProjectView.h"
#include "Runtime/Environment.h"
#include "Runtime/Script.h"
#include "Runtime/Variable.h"

#include <QStringList>

#include <algorithm>

namespace
{

// Just the word counts, in whatever case. An absent attribute arrives as an empty string and is
// neither true nor false, so the member keeps its default.
bool bIsTrueText(const QString& str)
{
    return str.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool bIsFalseText(const QString& str)
{
    return str.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

// Whether a "platform" value names this desktop. Linux answers to "Windows" as well, so UI
// written for the desktop keeps its elements here.
bool bIsThisPlatform(const QString& str)
{
    return str.compare(QLatin1String("Windows"), Qt::CaseInsensitive) == 0 ||
           str.compare(QLatin1String("Linux"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The view sits in the shared input state, so setting it once serves the whole tree; without one
// the process-wide view is used.
Kv::IProjectView& YElement::oProjectView() const
{
    return m_pxInput->poProjectView ? *m_pxInput->poProjectView : Kv::IProjectView::oProcess();
}

YElement::YElement() : m_pxInput(std::make_shared<SYInputState>())
{
    m_poCurrentPosition = std::make_shared<CPosition>();
    // The empty name is the key of the default position; ParseCommonAttributes replaces the same
    // entry.
    m_mapPositions[QString()] = m_poCurrentPosition;
}

YElement::YElement(YElement* poParent, const QXmlStreamAttributes& oAttributes)
    : m_poParent(poParent), m_pxInput(poParent ? poParent->m_pxInput : std::make_shared<SYInputState>())
{
    // A parent without a root is itself the top of the tree and becomes the root. The new element
    // is not yet in the parent's child list; that takes AddChild or InsertChild.
    if (poParent)
        m_poRoot = poParent->m_poRoot ? poParent->m_poRoot : poParent;
    m_strName = oAttributes.value(QStringLiteral("name")).toString();
    if (bIsFalseText(oAttributes.value(QStringLiteral("visible")).toString()))
        m_fOpacity = 0.0f;
    // Read after "visible", so a valid opacity wins over it: visible="false" with opacity="0.5"
    // ends at 0.5. A value that is not a number changes nothing.
    if (oAttributes.hasAttribute(QStringLiteral("opacity")))
    {
        bool bOk = false;
        const float fOpacity = oAttributes.value(QStringLiteral("opacity")).toFloat(&bOk);
        if (bOk)
            m_fOpacity = fOpacity;
    }
    if (bIsFalseText(oAttributes.value(QStringLiteral("enabled")).toString()))
        m_bEnabled = false;
    // The input state holds one focused element for the tree, so the last one built with
    // focused="true" keeps the focus.
    if (bIsTrueText(oAttributes.value(QStringLiteral("focused")).toString()))
        m_pxInput->poFocused = this;
    if (oAttributes.hasAttribute(QStringLiteral("zOrder")))
        m_iZOrder = oAttributes.value(QStringLiteral("zOrder")).toInt();
    if (oAttributes.hasAttribute(QStringLiteral("platform")) &&
        !bIsThisPlatform(oAttributes.value(QStringLiteral("platform")).toString()))
    {
        // Set after visibility, opacity and enabled have been read, so none of those attributes
        // can bring back an element meant for another platform.
        m_fOpacity = 0.0f;
        m_bEnabled = false;
    }
    if (m_poParent && m_fOpacity > 0.0f)
        RequestLayout();
    if (oAttributes.hasAttribute(QStringLiteral("variable")))
        AttachVariable(oAttributes.value(QStringLiteral("variable")).toString());
}

YElement::~YElement()
{
    // A variable may be changing on another thread right now: wait for that call before any
    // member goes.
    DisconnectAll();
    // Must run before the loop below cuts the children loose: the climb from, say, a focused
    // grandchild up to this element needs the parent pointers intact.
    ForgetSubtree(this);
    // Children that others still hold outlive this element: they must not point at it.
    for (const std::shared_ptr<YElement>& poChild : m_apoChildren)
        if (poChild && poChild->m_poParent == this)
            poChild->m_poParent = nullptr;
}

// Clears the shared input pointers that refer to poGone or to something below it. It climbs from
// each of the four pointers instead of walking the subtree, so the cost depends on depth, not on
// the number of elements.
void YElement::ForgetSubtree(const YElement* poGone)
{
    auto fnNames = [poGone](const YElement* po)
    {
        for (; po; po = po->m_poParent)
            if (po == poGone)
                return true;
        return false;
    };
    SYInputState& o = *poGone->m_pxInput;
    for (YElement** ppo : {&o.poCaptured, &o.poHovered, &o.poPressed, &o.poFocused})
        if (fnNames(*ppo))
            *ppo = nullptr;
    // Passes the element on to whoever installed the hook, while poGone and its parent links still
    // exist.
    if (o.fnForget)
        o.fnForget(poGone);
}

// An element counts as part of its own subtree; a null po gives false.
bool YElement::bSubtreeHolds(const YElement* poTop, const YElement* po)
{
    for (; po; po = po->m_poParent)
        if (po == poTop)
            return true;
    return false;
}

// ---- Forwarded operations ----

void YElement::ExecuteCommandInContext(const YCommand& oCommand, YElement* poContext,
                                       const YEnvironment* poEnvironment)
{
    // The forwarders in this section share one pattern. The root has no m_poRoot of its own, so
    // the base version does nothing there and the forwarding ends instead of looping.
    if (m_poRoot)
        m_poRoot->ExecuteCommandInContext(oCommand, poContext, poEnvironment);
}

std::shared_ptr<YColorSet> YElement::poColorSet(const QString& strName)
{
    return m_poRoot ? m_poRoot->poColorSet(strName) : nullptr;
}

std::shared_ptr<YImageSet> YElement::poImageSet(const QString& strName, bool bWarn)
{
    return m_poRoot ? m_poRoot->poImageSet(strName, bWarn) : nullptr;
}

std::shared_ptr<YFontSet> YElement::poFontSet(const QString& strName)
{
    return m_poRoot ? m_poRoot->poFontSet(strName) : nullptr;
}

void YElement::RequestLayout()
{
    if (m_poRoot)
        m_poRoot->RequestLayout();
}

QString YElement::strText(const QString& strKey)
{
    return m_poRoot ? m_poRoot->strText(strKey) : QString();
}

void YElement::RequestRepaint()
{
    if (m_poRoot)
        m_poRoot->RequestRepaint();
}

void YElement::SetEnabled(bool bEnabled)
{
    if (bEnabled == m_bEnabled)
        return;
    m_bEnabled = bEnabled;
    // The children's own flags are left alone; bInputEnabled climbs the parents, so disabling a
    // container is enough to disable what it holds.
    RequestRepaint();
}

void YElement::RequestPopupPaint()
{
    if (m_poRoot)
        m_poRoot->RequestPopupPaint();
}

void YElement::RunScript(const YScript& oScript, YElement* poContext, const YEnvironment* poEnvironment)
{
    // A missing context is replaced before forwarding; once in the root, "this" would mean the
    // root and no longer the element that asked.
    if (m_poRoot)
        m_poRoot->RunScript(oScript, poContext ? poContext : this, poEnvironment);
}

void YElement::ApplyStyle(QXmlStreamAttributes& oAttributes)
{
    if (m_poRoot)
        m_poRoot->ApplyStyle(oAttributes);
}

// The neutral scale is 1 and not 0, so sizes multiplied by it survive in an element without a
// root.
float YElement::fUIScale()
{
    return m_poRoot ? m_poRoot->fUIScale() : 1.0f;
}

bool YElement::bPushClip(const TYElementRect& rectClip, bool bIntersect)
{
    return m_poRoot ? m_poRoot->bPushClip(rectClip, bIntersect) : false;
}

void YElement::PopClip()
{
    if (m_poRoot)
        m_poRoot->PopClip();
}

void YElement::PrepareClip(const TYElementRect& rectDrawn)
{
    if (m_poRoot)
        m_poRoot->PrepareClip(rectDrawn);
}

void YElement::ForgetAppliedClip()
{
    if (m_poRoot)
        m_poRoot->ForgetAppliedClip();
}

TYElementRect YElement::oCurrentClip()
{
    return m_poRoot ? m_poRoot->oCurrentClip() : TYElementRect();
}

bool YElement::bHandleSpecialChild(QXmlStreamReader& oReader, YElement* poParent)
{
    return m_poRoot ? m_poRoot->bHandleSpecialChild(oReader, poParent) : false;
}

// Searches the whole tree from the root. The top element has no root and searches its own subtree,
// itself included.
YElement* YElement::poFindElement(const QString& strName)
{
    return m_poRoot ? m_poRoot->poFindElement(strName) : poFindDescendant(strName);
}

// Gets the owning pointer from the parent's list. It is null for the top element, for a detached
// one, and during construction, when the element is not listed yet.
std::shared_ptr<YElement> YElement::poSelf()
{
    if (!m_poParent)
        return nullptr;
    for (const std::shared_ptr<YElement>& poChild : m_poParent->m_apoChildren)
        if (poChild.get() == this)
            return poChild;
    return nullptr;
}

void YElement::OnCreated()
{
    if (m_poOnCreate)
        RunScript(*m_poOnCreate, this, nullptr);
    // Copied because a child's script may add or remove siblings while the loop runs; the copy
    // also keeps removed ones alive until their turn is over. It is taken after the element's own
    // script, so children created there are included.
    const std::vector<std::shared_ptr<YElement>> apoChildren = m_apoChildren;
    for (const std::shared_ptr<YElement>& poChild : apoChildren)
        poChild->OnCreated();
}

// ---- Common attributes ----

void YElement::ParseCommonAttributes(const QXmlStreamAttributes& oAttributes)
{
    std::shared_ptr<CPosition> poPosition = CPosition::poFromXml(oAttributes);
    // The position is replaced even when the attributes give none, so later code can rely on
    // m_poCurrentPosition not being null.
    if (!poPosition)
        poPosition = std::make_shared<CPosition>();
    m_poCurrentPosition = poPosition;
    m_mapPositions[QString()] = poPosition;

    // A second parse (a style applied again) replaces the hover scripts of the first; it
    // must not run them twice.
    RemoveAttributeHoverObservers();
    if (oAttributes.hasAttribute(QStringLiteral("onHoverEnter")))
        AddHoverObserver(oAttributes.value(QStringLiteral("onHoverEnter")).toString(), QString(), true);
    if (oAttributes.hasAttribute(QStringLiteral("onHoverExit")))
        AddHoverObserver(QString(), oAttributes.value(QStringLiteral("onHoverExit")).toString(), true);

    // A missing attribute arrives as empty text, which ParseIntList rejects without writing. On a
    // second parse the margins and padding therefore stay as they were, while the tooltip and the
    // scripts are reset.
    ParseIntList(m_aiMargins, oAttributes.value(QStringLiteral("margins")).toString(), true);
    ParseIntList(m_aiPadding, oAttributes.value(QStringLiteral("padding")).toString(), true);
    m_bFullActiveArea = oAttributes.value(QStringLiteral("activeArea"))
                            .toString()
                            .compare(QLatin1String("full"), Qt::CaseInsensitive) == 0;
    m_strTooltip = oAttributes.value(QStringLiteral("tooltip")).toString();

    // Gives null for a missing attribute, so parsing again also removes a script that the new
    // attributes no longer have. Unlike hover scripts, these have "$This" as their default
    // receiver.
    auto fnScript = [&oAttributes](const char* szName) -> std::shared_ptr<YScript>
    {
        const QString strName = QString::fromLatin1(szName);
        if (!oAttributes.hasAttribute(strName))
            return nullptr;
        return YScript::poFromText(oAttributes.value(strName).toString(), QStringLiteral("$This"));
    };
    m_poOnCreate = fnScript("onCreate");
    m_poOnShow = fnScript("onShow");
    m_poOnHide = fnScript("onHide");

    // Comes last, so the class-specific parsing finds the common members already set.
    ParseClassAttributes(oAttributes);
}

// One number fills all four values ("8" gives 8, 8, 8, 8); otherwise exactly four are needed for
// true. The array can change even on false: "1,2,3" writes three values and leaves the fourth, and
// "1,x,3,4" writes 1 and 0 and stops.
bool YElement::ParseIntList(int aiValues[4], const QString& strText, bool bSingleAllowed)
{
    const QStringList astrParts = strText.split(QLatin1Char(','));
    if (astrParts.size() == 1)
    {
        bool bOk = false;
        const int iValue = strText.trimmed().toInt(&bOk);
        if (!bSingleAllowed || !bOk)
            return false;
        std::fill(aiValues, aiValues + 4, iValue);
        return true;
    }
    const int nParts = std::min<int>(4, int(astrParts.size()));
    for (int i = 0; i < nParts; ++i)
    {
        bool bOk = false;
        const int iValue = astrParts[i].trimmed().toInt(&bOk);
        aiValues[i] = bOk ? iValue : 0;
        if (!bOk)
            return false;
    }
    return astrParts.size() == 4;
}

// A missing or unknown word leaves the caller's value as it was, so the caller presets its
// default. The two scales differ: centre is 2 horizontally but 3 vertically, where 2 is the
// baseline.
void YElement::ParseAlignment(const QXmlStreamAttributes& oAttributes, int& iAlignH, int& iAlignV)
{
    auto fnValue = [&oAttributes](const char* szName, const char* szFallback)
    {
        QString str = oAttributes.value(QString::fromLatin1(szName)).toString();
        // XML attribute names are case-sensitive, so the all-lower-case spelling has to be looked
        // up separately.
        if (str.isEmpty())
            str = oAttributes.value(QString::fromLatin1(szFallback)).toString();
        return str.trimmed().toLower();
    };
    const QString strH = fnValue("alignH", "alignh");
    if (strH == QLatin1String("left"))
        iAlignH = 1;
    else if (strH == QLatin1String("center"))
        iAlignH = 2;
    else if (strH == QLatin1String("right"))
        iAlignH = 3;
    const QString strV = fnValue("alignV", "alignv");
    if (strV == QLatin1String("top"))
        iAlignV = 1;
    else if (strV == QLatin1String("baseline"))
        iAlignV = 2;
    else if (strV == QLatin1String("center"))
        iAlignV = 3;
    else if (strV == QLatin1String("bottom"))
        iAlignV = 4;
}

// ---- Tree ----

void YElement::AddChild(const std::shared_ptr<YElement>& poChild)
{
    if (!poChild)
        return;
    // A child taken out earlier may come back.
    poChild->m_poParent = this;
    // Appended at the end whatever its zOrder; InsertChild is the one that looks at the order. The
    // root and the input state are set at construction and do not change here, so a child belongs
    // in the tree it was built for.
    m_apoChildren.push_back(poChild);
    // With several children of one name, the first added keeps the index entry. InsertChild does
    // the opposite and lets the newcomer take it.
    if (!poChild->m_strName.isEmpty() && !m_mapNamedChildren.count(poChild->m_strName))
        m_mapNamedChildren[poChild->m_strName] = poChild;
    RequestLayout();
}

void YElement::InsertChild(const std::shared_ptr<YElement>& poChild)
{
    if (!poChild)
        return;
    poChild->m_poParent = this;
    if (!poChild->m_strName.isEmpty())
        m_mapNamedChildren[poChild->m_strName] = poChild;
    // Finds the first child with a higher zOrder and inserts before it, so equal values keep their
    // order of insertion: into 0, 0, 5 a new 0 goes third. This relies on the list being sorted
    // already.
    const auto it = std::find_if(m_apoChildren.begin(), m_apoChildren.end(),
                                 [&poChild](const std::shared_ptr<YElement>& po)
                                 { return po->m_iZOrder > poChild->m_iZOrder; });
    m_apoChildren.insert(it, poChild);
}

void YElement::DetachChild(const YElement* poChild)
{
    // Just direct children are detached; a pointer to something else, null included, leaves
    // everything untouched. The check also guarantees that apoRemoved has an entry when front() is
    // called below.
    if (std::none_of(m_apoChildren.begin(), m_apoChildren.end(),
                     [poChild](const std::shared_ptr<YElement>& po) { return po.get() == poChild; }))
        return;
    // While still attached, the chain from any pointer up to the child is intact.
    ForgetSubtree(poChild);
    // Only the child's own entry goes: a same-named sibling may hold the index.
    const auto it = m_mapNamedChildren.find(poChild->m_strName);
    if (it != m_mapNamedChildren.end() && it->second.get() == poChild)
        m_mapNamedChildren.erase(it);
    // The child may be the last owner of itself, of this element or of the caller: keep it
    // until the list is consistent again.
    std::vector<std::shared_ptr<YElement>> apoRemoved;
    // Goes through the whole list because AddChild does not check for duplicates, and a child
    // added twice must leave both places.
    for (auto itChild = m_apoChildren.begin(); itChild != m_apoChildren.end();)
        if (itChild->get() == poChild)
        {
            apoRemoved.push_back(*itChild);
            itChild = m_apoChildren.erase(itChild);
        }
        else
            ++itChild;
    // A child that others still hold must not point at a parent that may go before it.
    apoRemoved.front()->m_poParent = nullptr;
}

void YElement::RemoveChild(const std::shared_ptr<YElement>& poChild)
{
    // Drops the hover for the whole tree, wherever it was; DetachChild by itself would clear it
    // just for an element inside the removed child.
    m_pxInput->poHovered = nullptr;
    if (poChild)
        DetachChild(poChild.get());
    RequestLayout();
}

void YElement::RemoveChildByPath(const QString& strPath)
{
    if (YElement* po = poFindByPath(strPath))
        DetachChild(po);
}

void YElement::BringChildToFront(const std::shared_ptr<YElement>& poChild)
{
    const auto it = std::find(m_apoChildren.begin(), m_apoChildren.end(), poChild);
    // The end of the list is the front. Rotating keeps the order of the others: bringing B forward
    // in A, B, C, D gives A, C, D, B. The zOrder values stay as they are.
    if (it != m_apoChildren.end())
        std::rotate(it, it + 1, m_apoChildren.end());
}

void YElement::SendChildToBack(const std::shared_ptr<YElement>& poChild)
{
    const auto it = std::find(m_apoChildren.begin(), m_apoChildren.end(), poChild);
    // The mirror case: sending C back in A, B, C, D gives C, A, B, D.
    if (it != m_apoChildren.end())
        std::rotate(m_apoChildren.begin(), it, it + 1);
}

// Unnamed ancestors are left out, matching poFindStep, which looks through them: "Ok" in an
// unnamed box inside "Main" is "Main.Ok". An element without a name has no path.
QString YElement::strPath() const
{
    if (m_strName.isEmpty())
        return QString();
    QString str = m_strName;
    for (const YElement* po = m_poParent; po; po = po->m_poParent)
        if (!po->m_strName.isEmpty())
            str = po->m_strName + QLatin1Char('.') + str;
    return str;
}

// Depth first and starting with the element itself, so a match deep inside the first child comes
// before a direct second child.
YElement* YElement::poFindDescendant(const QString& strName)
{
    if (m_strName.compare(strName, Qt::CaseInsensitive) == 0)
        return this;
    for (const std::shared_ptr<YElement>& poChild : m_apoChildren)
        if (YElement* po = poChild->poFindDescendant(strName))
            return po;
    return nullptr;
}

YElement* YElement::poFindStep(const QString& strStep)
{
    if (strStep.compare(QLatin1String("$This"), Qt::CaseInsensitive) == 0)
        return this;
    if (strStep.compare(QLatin1String("$Parent"), Qt::CaseInsensitive) == 0)
        return m_poParent;
    if (strStep.compare(QLatin1String("$Root"), Qt::CaseInsensitive) == 0)
        return m_poRoot;
    // A direct child of that name wins over one inside an unnamed container, since the index is
    // consulted first.
    const auto it = m_mapNamedChildren.find(strStep);
    if (it != m_mapNamedChildren.end())
        return it->second.get();
    // Unnamed children are transparent: their named descendants count as this element's.
    for (const std::shared_ptr<YElement>& poChild : m_apoChildren)
        if (poChild->m_strName.isEmpty())
            if (YElement* po = poChild->poFindStep(strStep))
                return po;
    return nullptr;
}

YElement* YElement::poFindByPath(const QString& strPath)
{
    // The search starts at the second character, so a leading dot does not split off an empty
    // step. "Panel.List.Item" splits into "Panel" and "List.Item", and the found panel resolves
    // the rest.
    const int iDot = strPath.indexOf(QLatin1Char('.'), 1);
    if (iDot < 0)
        return poFindStep(strPath);
    const QString strHead = strPath.left(iDot);
    const QString strRest = strPath.mid(iDot + 1);
    // Handled here because the top element has no m_poRoot and has to stand in for itself.
    if (strHead.compare(QLatin1String("$Root"), Qt::CaseInsensitive) == 0)
        return (m_poRoot ? m_poRoot : this)->poFindByPath(strRest);
    YElement* poNext = poFindStep(strHead);
    return poNext ? poNext->poFindByPath(strRest) : nullptr;
}

bool YElement::bVisibleHere() const
{
    // An element without a valid rectangle, for instance before its first layout, counts as
    // invisible. The small threshold treats an opacity that has nearly faded to 0 as hidden.
    return bYRectValid(m_rect) && m_fOpacity > 0.001f;
}

bool YElement::bAbsVisible() const
{
    for (const YElement* po = this; po; po = po->m_poParent)
        if (!po->bVisibleHere())
            return false;
    return true;
}

bool YElement::bInputEnabled() const
{
    // One disabled ancestor is enough to block input. Visibility is not considered here.
    for (const YElement* po = this; po; po = po->m_poParent)
        if (!po->m_bEnabled)
            return false;
    return true;
}

// The rectangle is given in this element's own coordinates, so the climb begins by adding this
// element's offset. With the element at (10, 20) in a parent at (100, 50), the local point (5, 5)
// ends at (115, 75). Elements without a valid rectangle add nothing.
TYElementRect YElement::LocalToAbsoluteRect(const TYElementRect& rect) const
{
    TYElementRect r = rect;
    for (const YElement* po = this; po; po = po->m_poParent)
        if (bYRectValid(po->m_rect))
            r = oYRectMoved(r, po->m_rect.vecMin.x, po->m_rect.vecMin.y);
    return r;
}

TYElementPoint YElement::LocalToAbsolutePoint(const TYElementPoint& vecPoint) const
{
    const TYElementRect r = LocalToAbsoluteRect(oYRect(vecPoint.x, vecPoint.y, vecPoint.x, vecPoint.y));
    return r.vecMin;
}

TYElementPoint YElement::AbsoluteToLocal(const TYElementPoint& vecPoint) const
{
    // The conversion is a pure shift without scaling, so subtracting the absolute origin undoes
    // it: (115, 75) minus (110, 70) is (5, 5).
    const TYElementPoint vecOrigin = LocalToAbsolutePoint(TYElementPoint(0, 0));
    return vecPoint - vecOrigin;
}

TYElementRect YElement::oAbsoluteRect() const
{
    // m_rect is already in the parent's coordinates. Starting the conversion at this element would
    // add its offset twice.
    return m_poParent ? m_poParent->LocalToAbsoluteRect(m_rect) : m_rect;
}

void YElement::ReleaseGLResourcesRecursive()
{
    ReleaseGLResources();
    // Works on a copy, so the loop stays valid and the children stay alive even if releasing one
    // changes the list.
    const std::vector<std::shared_ptr<YElement>> apoChildren = m_apoChildren;
    for (const std::shared_ptr<YElement>& poChild : apoChildren)
        poChild->ReleaseGLResourcesRecursive();
}

// Climbs from b until an element also holds a, which gives the nearest common one. If one of the
// two contains the other, the container itself is returned; elements of separate trees give null.
YElement* YElement::poCommonAncestor(YElement* a, YElement* b)
{
    if (!a || !b)
        return nullptr;
    for (YElement* po = b; po; po = po->m_poParent)
        if (bSubtreeHolds(po, a))
            return po;
    return nullptr;
}

// ---- Variables and observers ----

void YElement::AttachVariable(const QString& strName)
{
    if (strName.compare(m_strVariableName, Qt::CaseInsensitive) == 0)
        return;
    // Unregistered before the reference is dropped, so the old variable does not keep a receiver
    // that has moved on.
    if (m_poVariable)
        m_poVariable->RemoveReceiver(this);
    m_poVariable.reset();
    m_strVariableName = strName;
    if (m_strVariableName.isEmpty())
        return;
    // "$Volume" and "Volume" name the same variable; the name is stored without the sign. An empty
    // name has already returned above, leaving the element detached.
    if (m_strVariableName.startsWith(QLatin1Char('$')))
        m_strVariableName.remove(0, 1);
    m_poVariable = YEnvironment::oGlobal().poVariable(m_strVariableName, true);
    if (m_poVariable)
        m_poVariable->AddReceiver(this);
}

void YElement::ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender)
{
    if (eMessage != YBroadcaster::eValueChanged && eMessage != YBroadcaster::eTempValueChanged)
        return;
    // The element may be gone before a queued change arrives; it is destroyed on the GUI
    // thread only, where the check runs.
    std::weak_ptr<int> poAlive = m_poAlive;
    Kv::CMainThreadExecutor::ExecuteInMainThread(
        [this, poAlive, eMessage, poSender]
        {
            // The alive check must come first, as the other two read members. The sender is
            // compared but not dereferenced: a change queued by a variable that has since been
            // replaced is dropped, even if that variable no longer exists.
            if (poAlive.expired() || !m_poVariable || poSender != static_cast<YBroadcaster*>(m_poVariable.get()))
                return;
            if (eMessage == YBroadcaster::eValueChanged)
                OnVariableChanged();
            else
                OnVariableTempChanged();
        },
        false);
}

void YElement::AddHoverObserver(const QString& strEnter, const QString& strExit, bool bFromAttributes)
{
    // Hover scripts have no default receiver: a statement must name its element.
    std::shared_ptr<YScript> poEnter = strEnter.isEmpty() ? nullptr : YScript::poFromText(strEnter, QString());
    std::shared_ptr<YScript> poExit = strExit.isEmpty() ? nullptr : YScript::poFromText(strExit, QString());
    auto poObserver = std::make_unique<YElementCallbackObserver>(this, std::move(poEnter), std::move(poExit));
    // The observer list and the attribute list hold raw pointers, and m_apoOwnedObservers owns the
    // object. Both are filled before the move below, which leaves poObserver empty.
    AddObserver(poObserver.get());
    if (bFromAttributes)
        m_apoAttributeObservers.push_back(poObserver.get());
    m_apoOwnedObservers.push_back(std::move(poObserver));
}

void YElement::RemoveAttributeHoverObservers()
{
    for (IYElementObserver* po : m_apoAttributeObservers)
    {
        // The raw pointer leaves the notification list before the owner is erased, so the list
        // does not hold a destroyed observer. Scripts added through AddOnHoverEnter and
        // AddOnHoverExit are not in the attribute list and stay.
        m_apoObservers.erase(std::remove(m_apoObservers.begin(), m_apoObservers.end(), po), m_apoObservers.end());
        m_apoOwnedObservers.erase(std::remove_if(m_apoOwnedObservers.begin(), m_apoOwnedObservers.end(),
                                                 [po](const std::unique_ptr<YElementCallbackObserver>& poOwned)
                                                 { return poOwned.get() == po; }),
                                  m_apoOwnedObservers.end());
    }
    m_apoAttributeObservers.clear();
}

void YElement::AddOnHoverEnter(const QString& strScript)
{
    AddHoverObserver(strScript, QString(), false);
}

void YElement::AddOnHoverExit(const QString& strScript)
{
    AddHoverObserver(QString(), strScript, false);
}

void YElement::AddCommand(const QString& strName, const std::shared_ptr<YScript>& poScript)
{
    // A second script under the same name replaces the first.
    m_mapCommands[strName] = poScript;
}

YElementCallbackObserver::YElementCallbackObserver(YElement* poElement, std::shared_ptr<YScript> poOnEnter,
                                                   std::shared_ptr<YScript> poOnExit)
    : m_poElement(poElement), m_poOnEnter(std::move(poOnEnter)), m_poOnExit(std::move(poOnExit))
{
}

void YElementCallbackObserver::OnHoverEnter(YElement* /*poElement*/)
{
    // Held while it runs: the script may parse the element's attributes again.
    if (std::shared_ptr<YScript> poScript = m_poOnEnter)
        m_poElement->RunScript(*poScript, m_poElement, nullptr);
}

void YElementCallbackObserver::OnHoverExit(YElement* /*poElement*/)
{
    // Held in a local as on entry: parsing the attributes again destroys this observer and its
    // reference to the script.
    if (std::shared_ptr<YScript> poScript = m_poOnExit)
        m_poElement->RunScript(*poScript, m_poElement, nullptr);
}
