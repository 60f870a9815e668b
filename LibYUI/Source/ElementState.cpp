/*
 * Converts element states to names and back through one table.
 */
#include "ElementState.h"

#include <array>

namespace
{

// The index is the enum value, so the order must match EYElementState: "hover" stands at 2,
// eStateHover. eStateDefault (9) lies just past the end and thus gets the empty name.
const std::array<const char*, 9> s_aszStateNames = {"normal",  "disabled",   "hover",           "pressed",
                                                    "focused", "selected",   "feedbackOK",      "feedbackWarning",
                                                    "feedbackError"};

} // namespace

QString strElementStateName(EYElementState eState)
{
    const int i = static_cast<int>(eState);
    if (i < 0 || i >= static_cast<int>(s_aszStateNames.size()))
        return QString();
    return QString::fromLatin1(s_aszStateNames[static_cast<size_t>(i)]);
}

EYElementState eElementStateFromName(const QString& strName)
{
    for (size_t i = 0; i < s_aszStateNames.size(); ++i)
        if (strName.compare(QLatin1String(s_aszStateNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<EYElementState>(i);
    return eStateDefault;
}
