/*
 * Puts Qt texts in quotes through the PrintTo overloads GoogleTest looks up by type; a list of a
 * and b prints as {"a", "b"}, an empty one as {}.
 */
#pragma once

// Readable test failure messages for Qt texts.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& str, std::ostream* po)
{
    *po << '"' << str.toStdString() << '"';
}

inline void PrintTo(const QStringList& astr, std::ostream* po)
{
    *po << '{';
    for (int n = 0; n < astr.size(); ++n)
        *po << (n ? ", \"" : "\"") << astr[n].toStdString() << '"';
    *po << '}';
}
