#pragma once

// A connector line between two points of its rect, straight or with an elbow: across from
// the start to the elbow's x, along to the end's y, across to the end. The elbow lies
// "divideAt" pixels (or percent of the horizontal distance) from the start towards the end.
// Optional circles mark the ends. Paints in the foreground; opaque black without a colour.

#include "Element.h"
#include "Widgets/WidgetFactory.h"

#include <memory>

class YArrow : public YElement
{
public:
    using CFactory = TYWidgetFactory<YArrow>;

    YArrow(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    bool bClipsOwnPainting() override { return true; }
    void Paint(const TYElementRect& /*rectAbsolute*/) override {}
    void PaintForeground(const TYElementRect& rectAbsolute) override;

    // Set the point and recompute the divide offset; no repaint.
    void SetStart(const TYElementPoint& vecPoint);
    void SetEnd(const TYElementPoint& vecPoint);
    // The divide offset from the divide text: pixels, or with "%" a share of |end.x - start.x|.
    void UpdateDivide();

    TYElementPoint m_vecStart{0, 0};
    QString m_strStartShape;
    unsigned m_nStartShapeThickness = 1;
    std::shared_ptr<YColorSet> m_poStartShapeColor;
    TYElementPoint m_vecEnd{0, 0};
    QString m_strEndShape;
    unsigned m_nEndShapeThickness = 1;
    std::shared_ptr<YColorSet> m_poEndShapeColor;
    QString m_strDivide;
    int m_iDivideOffset = 0;
    unsigned m_nThickness = 1;
    std::shared_ptr<YColorSet> m_poColor;

private:
    void PaintShape(const QString& strShape, unsigned nThickness, YColorSet* poColor, const TYElementPoint& p);
};
