#pragma once

// The base of controls that carry a caption beside their rect (edit box, combo box): the
// caption is drawn outside the rect, on the side its position names.

#include "Element.h"

#include <memory>

class YColorSet;
class YFontSet;

class IYLabelledElement : public YElement
{
public:
    enum ELabelPosition
    {
        eLabelLeft = 0,
        eLabelTop = 1,
        eLabelRight = 2,
        eLabelBottom = 3,
        eLabelTopLeft = 4,
    };

    IYLabelledElement(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    // The caption lies outside the rect: the element's own painting is cut at its parent's clip.
    bool bClipsOwnPainting() override { return false; }
    void Paint(const TYElementRect& rectAbsolute) override;

    const QString& strLabel() const { return m_strLabel; }
    int iLabelPosition() const { return m_iLabelPosition; }
    int iLabelOffset() const { return m_iLabelOffset; }
    // Where the caption's top-left corner goes for a rect and a caption of size w x h.
    TYElementPoint vecCaptionAnchor(const TYElementRect& rect, int w, int h) const;

protected:
    QString m_strLabel;
    std::shared_ptr<YFontSet> m_poLabelFont;
    std::shared_ptr<YColorSet> m_poLabelColor;
    int m_iLabelPosition = eLabelLeft;
    int m_iLabelOffset = 0;
};
