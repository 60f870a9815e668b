#pragma once

// An item of the native menu bar that UI XML describes: triggering it toggles its bound
// variable between 1 and 0 (when it has one) and runs its "onClick" script at the root.

#include <QAction>
#include <QPointer>
#include <QString>

#include <memory>

class QMenu;
class YElement;
class YScript;

class YMenuAction : public QAction
{
    Q_OBJECT
public:
    // A bound variable makes the action checkable; the variable is set to the checked state.
    YMenuAction(YElement* poRoot, const QString& strText, const QString& strOnClick,
                const QString& strVariable, bool bChecked, QMenu* poMenu);

    // A text of UI XML as the user reads it: translated when a translation exists.
    static QString strTranslated(const QString& strText);

public slots:
    void OnTriggered();

private:
    YElement* m_poRoot;
    // The bar may outlive the root in its window: scripts run only while the root lives.
    QPointer<QObject> m_poRootObject;
    bool m_bRootGuarded;
    std::shared_ptr<YScript> m_poScript;
    QString m_strVariable;
};
