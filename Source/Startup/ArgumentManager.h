#pragma once

// The process command line as start-up reads it: the arguments, the flags ("-name value")
// and the input, which decides what the run opens.

#include "Runtime/NumberedFileName.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace Kv
{

class CArgumentManager
{
public:
    // Input kinds.
    enum EInputType : int
    {
        eInputAppFolder = 0,  // an existing, readable folder: an unpacked app
        eInputAppPackage = 1, // a ".kvapp" package; also the default without input
        eInputVoxelFile = 2,  // a ".kzd" voxel file, shown by the viewer app
        eInputScript = 3,     // a ".kvscript" command script
    };

    // Reads the process's own command line (argc and argv are ignored) and its flags.
    CArgumentManager(int argc, char* argv[]);
    // Reads the given command line text, quotes and all, as the process's.
    explicit CArgumentManager(const QString& strCommandLine);
    virtual ~CArgumentManager();
    CArgumentManager(const CArgumentManager&) = delete;
    CArgumentManager& operator=(const CArgumentManager&) = delete;

    // The manager of the running start-up; null outside it.
    static CArgumentManager* m_poGlobal;

    // The process command line as one text: the arguments joined by blanks, those that hold
    // a blank (or nothing) in double quotes.
    static QString strProcessCommandLine();

    // Sets the input kind, the app and the file from the first argument that names an
    // input. The value of "logpath" never counts as the input.
    void ProcessInputArguments();

    // Flag names are compared lower-cased; lookups never create entries.
    bool bFlagExists(const QString& strName) const;
    bool bFlagHasValue(const QString& strName) const;
    QString strGetFlag(const char* szName) const;
    // A generator flag is given: "makedoc", "makeshaperapi" or "makeshaperdatabase".
    bool bIsInternalMode() const;

    // Whether an argument named the input (without one the run falls back to the shipped app).
    bool bInputGiven() const { return m_bInputGiven; }
    // The arguments other than flags, flag values and the input: what the run passed over.
    const QStringList& astrPassedOver() const { return m_astrPassedOver; }
    // How the program is started, for a run that was given nothing to do.
    static QString strUsage();

    int eInputType() const { return m_eInputType; }
    const QString& strApp() const { return m_strApp; }
    const QString& strFile() const { return m_strFile; }
    const QStringList& arguments() const { return m_astrArguments; }
    const QMap<QString, QString>& flags() const { return m_mapFlags; }

private:
    // Splits the text at double quotes, alternating outside and inside; outside pieces are
    // split at blanks.
    void FixQuotesForWindows(const QString& strCommandLine);
    void ReadFlags();

    int m_eInputType = eInputAppPackage;
    bool m_bInputGiven = false;
    QStringList m_astrPassedOver;
    QString m_strApp;
    QString m_strFile;
    QStringList m_astrArguments;
    QMap<QString, QString> m_mapFlags;
};

} // namespace Kv
