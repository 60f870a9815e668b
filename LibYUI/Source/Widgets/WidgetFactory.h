#pragma once

// The factories of the toolkit's widgets: one object per widget class, all building their
// element from a UI XML start element by one procedure (styles, the class's construction,
// the common attributes, then "position" and "command" children, the root's vocabulary and
// child elements, and last the initial named position). They differ only in the tag they
// accept and the class they build. The objects are defined in ElementFactoryList.cpp, whose
// order is the order in which the registry asks them.

#include "ElementFactory.h"

#include <QString>

#include <functional>
#include <memory>

class QXmlStreamAttributes;

class YWidgetFactory : public YElement::CFactory
{
public:
    // Indexes the child by name (a later child of a name takes the index) and inserts it
    // before the first child of greater zOrder. No layout is requested.
    static void AddChild(const std::shared_ptr<YElement>& poParent, const std::shared_ptr<YElement>& poChild);
    // A "command" child: its "script" compiled (default receiver "$This") under its "name";
    // nothing unless both are there.
    static void AddCommand(YElement& oElement, const QXmlStreamAttributes& oAttributes);
    // Stores the position under its name, replacing one of that name.
    static void AddPosition(YElement& oElement, const std::shared_ptr<YElement::CPosition>& poPosition);
    // Makes the named position current; the element's own stays when there is none.
    static void SetInitialPosition(YElement& oElement, const QString& strName);

protected:
    using FMake = std::function<std::shared_ptr<YElement>(YElement* poParent, const QXmlStreamAttributes& oAttributes)>;
    // A child of the class's own vocabulary, asked after the element factories; true when it
    // consumed the child.
    using FOwnChild = std::function<bool(QXmlStreamReader& oReader, YElement& oElement)>;

    explicit YWidgetFactory(const char* szTag);

    // The whole procedure once the tag matched; the reader ends on the element's end.
    std::shared_ptr<YElement> poBuild(QXmlStreamReader& oReader, YElement* poParent, const FMake& fnMake,
                                      const FOwnChild& fnOwnChild = nullptr) const;
    // Whether the reader stands on this factory's tag (compared exactly).
    bool bIsOwnTag(const QXmlStreamReader& oReader) const;

    const QString m_strTag;
};

// The factory of one widget class T, constructed from (parent, styled attributes).
template <class T>
class TYWidgetFactory : public YWidgetFactory
{
public:
    explicit TYWidgetFactory(const char* szTag) : YWidgetFactory(szTag) {}

    std::shared_ptr<YElement> poCreateElement(QXmlStreamReader& oReader, YElement* poParent) override
    {
        if (!bIsOwnTag(oReader))
            return nullptr;
        return poBuild(oReader, poParent, [](YElement* po, const QXmlStreamAttributes& o)
                       { return std::make_shared<T>(po, o); });
    }
};
