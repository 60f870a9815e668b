#pragma once

// Where an element lies in the rectangle its parent offers: anchors (edges, centres, sizes)
// whose entries apply from a given available extent on, in pixels or percent, and the
// positions made of them. Resolution rules are in oResolve; they lay out every app.

#include "Element.h"

#include <QString>
#include <QXmlStreamAttributes>

#include <map>
#include <memory>
#include <vector>

class YElement::CAnchor
{
public:
    enum EKind
    {
        eLeft = 0,
        eTop = 1,
        eRight = 2,
        eBottom = 3,
        eCenterH = 4,
        eCenterV = 5,
        eWidth = 6,
        eHeight = 7,
    };

    struct SEntry
    {
        int iThreshold = 0;
        float fValue = 0.0f;
        bool bPercent = false;
    };

    // One rule value: comma-separated entries "[threshold:][!]number[%]" ("!" on edges only).
    static std::shared_ptr<CAnchor> poFromText(EKind eKind, const QString& strText);

    // The coordinate for this origin and extent; false when no entry applies.
    bool bResolve(int iOrigin, int iExtent, int& iCoordinate) const;

    const std::vector<SEntry>& aEntries() const { return m_aEntries; }
    bool bEdge() const { return m_bEdge; }
    bool bFarEdge() const { return m_bFarEdge; }
    bool bFlipped() const { return m_bFlipped; }

private:
    // Largest threshold first.
    std::vector<SEntry> m_aEntries;
    bool m_bEdge = false;
    bool m_bFarEdge = false;
    bool m_bFlipped = false;
};

class YElement::CPosition
{
public:
    CPosition() = default;

    // A position from "name", "left", "right", "top", "bottom", "centerh", "centerv",
    // "width" and "height"; none unless a horizontal and a vertical rule are present.
    static std::shared_ptr<CPosition> poFromXml(const QXmlStreamAttributes& oAttributes);

    // The rectangle in the available one; natural sizes above 0 size what the rules leave.
    TYElementRect oResolve(const TYElementRect& rectAvailable, int iNaturalWidth, int iNaturalHeight) const;
    // Whether the rules fix both the width and the height.
    bool bFixedSize() const;

    const QString& strName() const { return m_strName; }
    void SetName(const QString& strName) { m_strName = strName; }
    const std::map<int, std::shared_ptr<CAnchor>>& mapRules() const { return m_mapRules; }

private:
    std::shared_ptr<CAnchor> poRule(int iKind) const;

    QString m_strName;
    std::map<int, std::shared_ptr<CAnchor>> m_mapRules;
};
