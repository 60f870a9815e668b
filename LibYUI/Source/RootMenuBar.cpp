// The native menu bar that UI XML describes, and the operations that reach its menus and
// items by name.

#include "MenuAction.h"
#include "RootElement.h"

#include "Runtime/LogFile.h"

#include <QMenu>
#include <QMenuBar>
#include <QXmlStreamReader>

namespace
{

bool bIsMenuTag(const QXmlStreamReader& oReader, const char* szTag)
{
    return oReader.name().compare(QLatin1String(szTag), Qt::CaseInsensitive) == 0;
}

// The first of a name keeps it.
template <typename T>
void Register(std::map<QString, QPointer<T>>& map, const QXmlStreamAttributes& oAttributes, T* po)
{
    if (oAttributes.hasAttribute(QLatin1String("name")))
        map.emplace(oAttributes.value(QLatin1String("name")).toString(), po);
}

// The registered object of the name; logs the format with the name when there is none.
template <typename T>
T* poRegistered(const std::map<QString, QPointer<T>>& map, const QString& strName, const char* szMissing)
{
    const auto it = map.find(strName);
    if (it != map.end() && it->second)
        return it->second.data();
    YLogFile::poGlobal()->Log("Warning", szMissing, strName.toUtf8().constData());
    return nullptr;
}

} // namespace

void YRootElement::ParseMenuBar(QXmlStreamReader& oReader)
{
    // The bar built before is replaced: whoever installed it deletes it when it installs the
    // new one, so its names must not keep the new bar's menus from registering. A bar that
    // nobody installed has no other owner.
    if (m_poMenuBar && !m_poMenuBar->parent())
        delete m_poMenuBar.data();
    m_mapMenus.clear();
    m_mapMenuActions.clear();
    m_poMenuBar = new QMenuBar();

    while (oReader.readNextStartElement())
    {
        const QXmlStreamAttributes oMenuAttributes = oReader.attributes();
        if (!bIsMenuTag(oReader, "Menu") || !oMenuAttributes.hasAttribute(QLatin1String("text")))
        {
            oReader.skipCurrentElement();
            continue;
        }
        QMenu* poMenu = m_poMenuBar->addMenu(
            YMenuAction::strTranslated(oMenuAttributes.value(QLatin1String("text")).toString()));
        Register(m_mapMenus, oMenuAttributes, poMenu);
        while (oReader.readNextStartElement())
        {
            const QXmlStreamAttributes oAttributes = oReader.attributes();
            const auto Text = [&oAttributes](const char* szName)
            { return oAttributes.value(QLatin1String(szName)).toString(); };
            const auto Has = [&oAttributes](const char* szName)
            { return oAttributes.hasAttribute(QLatin1String(szName)); };
            if (bIsMenuTag(oReader, "Item") && (Has("onClick") || Has("variable")))
            {
                const bool bChecked =
                    Text("checked").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                auto* poAction =
                    new YMenuAction(this, Text("text"), Text("onClick"), Text("variable"), bChecked, poMenu);
                poMenu->addAction(poAction);
                Register(m_mapMenuActions, oAttributes, static_cast<QAction*>(poAction));
            }
            else if (bIsMenuTag(oReader, "Separator"))
                poMenu->addSeparator();
            oReader.skipCurrentElement();
        }
    }
}

void YRootElement::RenameMenuAction(const QString& strName, const QString& strText)
{
    if (!m_poMenuBar)
        return;
    if (QAction* po = poRegistered(m_mapMenuActions, strName, "MenuBar action %s doesn't exist"))
        po->setText(strText);
}

void YRootElement::RenameMenuItem(const QString& strName, const QString& strText)
{
    if (!m_poMenuBar)
        return;
    if (QMenu* po = poRegistered(m_mapMenus, strName, "MenuBar item %s doesn't exist"))
        po->setTitle(strText);
}

void YRootElement::SetMenuActionVisible(const QString& strName, bool bVisible)
{
    if (!m_poMenuBar)
        return;
    if (QAction* po = poRegistered(m_mapMenuActions, strName, "MenuBar action %s doesn't exist"))
        po->setVisible(bVisible);
}

void YRootElement::SetMenuItemVisible(const QString& strName, bool bVisible)
{
    if (!m_poMenuBar)
        return;
    if (QMenu* po = poRegistered(m_mapMenus, strName, "MenuBar item %s doesn't exist"))
        po->menuAction()->setVisible(bVisible);
}

void YRootElement::EnableMenuBar(bool bEnabled)
{
    if (m_poMenuBar)
        m_poMenuBar->setEnabled(bEnabled);
}
