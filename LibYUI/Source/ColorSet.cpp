#include "ColorSet.h"

#include "Runtime/ColorParser.h"

#include <QColor>

namespace
{

// Material colours of the project's printer profiles are parsed through the toolkit.
const bool s_bColorParser = []
{
    YSetColorParser(
        [](const QString& strText, const TYColor<float>& clrStart, TYColor<float>* pclrOut)
        {
            bool bOk = false;
            *pclrOut = YColorSet::clrParse(strText, clrStart, &bOk);
            return bOk;
        });
    return true;
}();

} // namespace

TYColor<float> YColorSet::clrParse(const QString& strText, const TYColor<float>& clrStart, bool* pbOk)
{
    const QColor clr(strText.trimmed());
    if (pbOk)
        *pbOk = clr.isValid();
    if (!clr.isValid())
        return clrStart;
    return {float(clr.redF()), float(clr.greenF()), float(clr.blueF()), float(clr.alphaF())};
}
