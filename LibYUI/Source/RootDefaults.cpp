// The engine's UI defaults beneath an app's registries.

#include "ColorSet.h"
#include "RootElement.h"

#include <utility>

void YRootElement::LoadEngineDefaults()
{
    if (m_oDefaults.bLoaded)
        return;
    m_oDefaults.bLoaded = true;
    // Read as an app's file is, into the registries LoadUIFile has just emptied, then moved
    // beneath them. Found in the resources whatever the app is (a folder or a package).
    LoadUIXml(this, QStringLiteral("UI/Defaults.xml"), true, QString());
    m_oDefaults.mapColorSets = std::exchange(m_mapColorSets, {});
    m_oDefaults.mapImageSets = std::exchange(m_mapImageSets, {});
    m_oDefaults.mapFontSets = std::exchange(m_mapFontSets, {});
    m_oDefaults.mapStyles = std::exchange(m_mapStyles, {});
    YColorSet::oDefaultPalette() = std::exchange(YColorSet::oGlobalPalette(), {});
}
