#pragma once

// The engine's one error report. An error sets the global variable "Error" (whose receivers,
// the build report among them, log and collect it) and the last-error texts that apps read.
//
// Lock order: the error mutex is held while the receivers of "Error" run; they may log (the
// log mutex comes after it) but must not report an error themselves.

#include <QString>

void YSetError(const QString& strError);
// Empties the calling thread's last error only.
void YClearThreadError();
// The calling thread's last error when bThread, else the process's last error.
QString strYLastError(bool bThread);

// While it lives, every error reported on its thread ends with the text: a script run
// names the line of the statement whose work reported it (" (line 12)"). Scopes nest; the
// innermost counts.
class YErrorSuffixScope
{
public:
    explicit YErrorSuffixScope(const QString& strSuffix);
    ~YErrorSuffixScope();
    YErrorSuffixScope(const YErrorSuffixScope&) = delete;
    YErrorSuffixScope& operator=(const YErrorSuffixScope&) = delete;

    // The suffix of a script statement's line, or nothing for line 0 (no script).
    static QString strLineSuffix(int iLine);
    // The calling thread's suffix now (empty outside any scope), for its warnings.
    static QString strCurrent();

private:
    QString m_strOuter;
};
