#pragma once

// What the main window tests share: one application with its main-thread executor, a
// recording stand-in for the app's managed entry function, a recording command executor,
// a settings key restored after the test, and a helper that answers the next modal dialog.

#include "Executors/CSharpExecutor.h"
#include "Runtime/Command.h"
#include "Runtime/CommandExecutor.h"

#include <QApplication>
#include <QJsonValue>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace WindowTest
{

// Stands in for the app: records "Class.Method(arguments)" of every call and answers
// iAnswer. Installed while it lives.
class CRecordingApp
{
public:
    explicit CRecordingApp(int iAnswer = 0);
    ~CRecordingApp();
    CRecordingApp(const CRecordingApp&) = delete;
    CRecordingApp& operator=(const CRecordingApp&) = delete;

    std::vector<std::string> aCalls() const;
    std::vector<std::thread::id> aThreads() const;
    // Waits (running events) until n calls arrived; false after a few seconds.
    bool bWaitForCalls(size_t n) const;
    // Runs during the call of that method, on the calling thread.
    void OnCall(const std::string& strMethod, std::function<void()> fn);
};

class CRecordingExecutor : public IYCommandExecutor
{
public:
    void ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment) override
    {
        std::lock_guard o(m_oMutex);
        m_astrCommands.push_back((oCommand.strReceiver() + '.' + oCommand.strCommand() + '(' +
                                  oCommand.astrArguments().join(',') + ')')
                                     .toStdString());
        m_bEnvironment.push_back(poEnvironment != nullptr);
    }
    std::vector<std::string> aCommands() const
    {
        std::lock_guard o(m_oMutex);
        return m_astrCommands;
    }

private:
    mutable std::mutex m_oMutex;
    std::vector<std::string> m_astrCommands;
    std::vector<bool> m_bEnvironment;
};

// Keeps one key of the settings store and puts it back (or removes it) at the end.
class CSettingsKeeper
{
public:
    explicit CSettingsKeeper(const QString& strKey);
    ~CSettingsKeeper();

private:
    QString m_strKey;
    QJsonValue m_oValue;
};

// Presses the button on the next modal dialog that opens (polling from the event loop);
// the text of the dialog's window title and label is kept.
class CModalAnswerer
{
public:
    explicit CModalAnswerer(QMessageBox::StandardButton eButton);
    bool bAnswered() const { return m_bAnswered; }
    const QString& strTitle() const { return m_strTitle; }
    const QString& strText() const { return m_strText; }

private:
    void Poll();
    QTimer m_oTimer;
    QMessageBox::StandardButton m_eButton;
    bool m_bAnswered = false;
    QString m_strTitle;
    QString m_strText;
};

// Records the links QDesktopServices would open, by scheme.
class CUrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit CUrlRecorder(const QStringList& astrSchemes);
    ~CUrlRecorder() override;
    std::vector<QString> m_astrOpened;

public slots:
    void Open(const QUrl& oUrl) { m_astrOpened.push_back(oUrl.toString()); }

private:
    QStringList m_astrSchemes;
};

} // namespace WindowTest
