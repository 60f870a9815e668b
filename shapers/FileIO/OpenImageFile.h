#pragma once

// The import of an image or SVG file as an image map.

#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class COpenImageFile : public TTypedShaper<COpenImageFile>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<QString> m_strFileName{
        this, SFile{QStringLiteral("strFileName"), YTr("Image"), QString(), QString(), QString(), false}};
    TParam<QString> m_strChannel{
        this, SChannel{QStringLiteral("strChannel"), YTr("Channel"), QStringLiteral("auto")}};
    TParam<bool> m_bInvert{this, SToggle{QStringLiteral("bInvert"), YTr("Invert"), false}};
    // Where the image gives no data, from 0 to 1.
    TParam<float> m_fBackground{this,
                                SFloatSlider{QStringLiteral("fBackgroundValue"), YTr("Background value"),
                                             0.0f, 0.0f, 1.0f, 1, QString(), 0.0f, 1.0f}};
};

} // namespace Kv
