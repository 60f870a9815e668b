#pragma once

// The Qt application object of interactive runs; it keeps the file of the last file-open
// event the system sent.

#include <QApplication>
#include <QString>

namespace Kv
{

class CInteractiveApplication : public QApplication
{
public:
    // argc is kept by reference, as QApplication requires.
    CInteractiveApplication(int& argc, char* argv[]);

    const QString& strOpenedFile() const { return m_strOpenedFile; }

protected:
    bool event(QEvent* poEvent) override;

private:
    QString m_strOpenedFile;
};

} // namespace Kv
