#pragma once

// A sprite animation that steps through its frames forwards while turning by up to a
// quarter turn, holds the last frame, runs back and holds the first. It stays fully opaque
// while it fades, until it is hidden.

#include "Element.h"
#include "Widgets/WidgetFactory.h"

#include <memory>

class YBusySpinner : public YElement
{
public:
    using CFactory = TYWidgetFactory<YBusySpinner>;

    YBusySpinner(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    int iNaturalWidth() override;
    int iNaturalHeight(const TYElementRect& rectAvailable) override;
    bool bClipsOwnPainting() override { return false; }
    void Tick(float fSeconds) override;
    void Paint(const TYElementRect& rectAbsolute) override;

    // The frame and the angle (radians) shown at a phase, for an animation of nFrames.
    static void FrameAt(float fPhase, int nFrames, int& iFrame, float& fAngle);

    std::shared_ptr<YImageSet> m_poAnimation;
    float m_fSpeed = 1.0f;
    // 0 to 1 forwards, 1 to 2 backwards.
    float m_fPhase = 0.0f;
};
