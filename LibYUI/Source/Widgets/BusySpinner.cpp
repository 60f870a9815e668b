/*
 * Turns elapsed time into a phase between 0 and 2, and the phase into a frame and an angle for the
 * image set. Tick advances the phase and Paint only reads it, so repainting does not alter the
 * speed.
 */
#include "Widgets/BusySpinner.h"

#include "Style/ImageSet.h"

#include <cmath>

YBusySpinner::YBusySpinner(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YElement(poParent, oAttributes)
{
    m_strClassName = QStringLiteral("BusySpinner");
}

void YBusySpinner::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    if (oAttributes.hasAttribute(QLatin1String("animation")))
        m_poAnimation = poImageSet(oAttributes.value(QLatin1String("animation")).toString(), true);
    if (oAttributes.hasAttribute(QLatin1String("speed")))
    {
        bool bOk = false;
        const float f = oAttributes.value(QLatin1String("speed")).toString().trimmed().toFloat(&bOk);
        // A speed that is unreadable or not finite becomes 0 and halts the motion, while an absent
        // one keeps the current speed.
        m_fSpeed = bOk && std::isfinite(f) ? f : 0.0f;
    }
}

void YBusySpinner::Tick(float fSeconds)
{
    // Phase 1.75 plus 0.5 wraps to 0.25; with a negative speed, 0.25 minus 0.5 gives -0.25, which
    // the next line lifts to 1.75. Hidden spinners advance too, without repainting.
    const float f = std::fmod(fSeconds * m_fSpeed + m_fPhase, 2.0f);
    m_fPhase = std::isfinite(f) ? (f < 0 ? f + 2.0f : f) : 0.0f;
    if (bAbsVisible())
        RequestRepaint();
}

void YBusySpinner::FrameAt(float fPhase, int nFrames, int& iFrame, float& fAngle)
{
    // The factor 1.25 fits the motion into the first 0.8 of each half and leaves the rest for the
    // hold. With 9 frames, phase 0.2 gives b = 0.25, frame 2 and about 0.39 radians; phase 1.2
    // gives the same angle but frame 8 - 2 = 6.
    const float b = std::fmod(fPhase, 1.0f) * 1.25f;
    if (b <= 1.0f)
    {
        const int d = static_cast<int>(std::floor(float(nFrames - 1) * b + 0.5f));
        fAngle = b * 3.1415927f / 2.0f;
        iFrame = fPhase <= 1.0f ? d : nFrames - 1 - d;
        return;
    }
    fAngle = 0.0f;
    iFrame = fPhase <= 1.0f ? nFrames - 1 : 0;
}

void YBusySpinner::Paint(const TYElementRect& R)
{
    if (!m_poAnimation)
        return;
    const int nFrames = m_poAnimation->nFrames(eStateNormal);
    int iFrame = 0;
    float fAngle = 0.0f;
    FrameAt(m_fPhase, nFrames, iFrame, fAngle);
    // Fully opaque whatever the element's opacity: a fading spinner keeps turning plainly.
    PrepareClipForAnyExtent();
    m_poAnimation->Draw(R, eStateNormal, fUIScale(), 1.0f, nullptr, iFrame, fAngle);
}
