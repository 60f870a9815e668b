/*
 * Chooses the UI scale from the density of the screen a window lies on, unless the environment
 * fixes it.
 */
#include "ScreenScale.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

float fYScaleForDpi(double dDpi)
{
    // Both limits are exclusive: exactly 180 gives 1.5 and exactly 130 gives 1.
    if (dDpi > 180.0)
        return 2.0f;
    if (dDpi > 130.0)
        return 1.5f;
    return 1.0f;
}

float fYScreenScale(const TYElementRect& rectScreen)
{
    if (const char* szForced = std::getenv("PLEXA_UI_SCALE"))
    {
        char* pcEnd = nullptr;
        const double dForced = std::strtod(szForced, &pcEnd);
        // Text after the number is ignored, so "1.5x" gives 1.5. Zero, negative numbers, values
        // above 8 and text without a number fall through to the screens.
        if (pcEnd != szForced && dForced > 0.0 && dForced <= 8.0)
            return static_cast<float>(dForced);
    }
    if (!QGuiApplication::instance())
        return 1.0f;
    const QRect oWindow(rectScreen.vecMin.x, rectScreen.vecMin.y, iYRectWidth(rectScreen), iYRectHeight(rectScreen));
    // Of the screens the window touches, the largest; on equal areas the first one listed.
    QScreen* poBest = nullptr;
    qint64 lnBestArea = -1;
    for (QScreen* poScreen : QGuiApplication::screens())
    {
        const QRect oScreen = poScreen->geometry();
        if (!oScreen.intersects(oWindow))
            continue;
        const qint64 lnArea = qint64(oScreen.width()) * qint64(oScreen.height());
        // Strictly larger, so the first of equal screens stays.
        if (lnArea > lnBestArea)
        {
            lnBestArea = lnArea;
            poBest = poScreen;
        }
    }
    if (!poBest)
        return 1.0f;
    // The effective dpi: logical dots per inch times the screen's own pixel ratio.
    const double dRatio = poBest->devicePixelRatio();
    // For example, 96 logical dpi at a ratio of 2 make 192, which gives scale 2.
    const double dDpi = std::max(poBest->logicalDotsPerInchX(), poBest->logicalDotsPerInchY()) * dRatio;
    return fYScaleForDpi(dDpi);
}
