/*
 * Declares a shaper that keeps its four inputs as parameter members, each built with the owning
 * shaper, the settings of its control and a documentation line. The run reads them by indexing the
 * call with the member, and the description appends the lines gathered from the parameters.
 */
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
        this, SFile{QStringLiteral("strFileName"), YTr("Image"), QString(), QString(), QString(), false},
        SDocLine{YTr("the name of the file to be loaded.")}};
    // The text is passed to the image loader as it stands, so a new choice needs support there
    // too. The default `auto` names no fixed channel.
    TParam<QString> m_strChannel{
        this, SChannel{QStringLiteral("strChannel"), YTr("Channel"), QStringLiteral("auto")},
        SDocLine{YTr("which channel of the image should be used as the map value. Possible choices are "
                     "`red`, `green`, `blue`, `alpha`, `luma` and `auto`.")}};
    TParam<bool> m_bInvert{this, SToggle{QStringLiteral("bInvert"), YTr("Invert"), false},
                           SDocLine{YTr("invert the image, i.e. treat white as zero.")}};
    // Where the image gives no data, from 0 to 1.
    TParam<float> m_fBackground{
        this,
        SFloatSlider{QStringLiteral("fBackgroundValue"), YTr("Background value"), 0.0f, 0.0f, 1.0f, 1,
                     QString(), 0.0f, 1.0f},
        SDocLine{YTr("value from 0.0 to 1.0 for areas where the image data is not defined.")}};
};

} // namespace Kv
