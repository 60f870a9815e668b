#pragma once

// Reading the two texts every shaper describes itself with: the call signature ("type name"
// entries, optionally followed by "=" and a default) and the return-type list. The call
// binding and the shaper instance read them the same way.

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace Kv
{

// The entries of a signature or return-type text: a comma ends an entry unless an opening
// parenthesis came after the last closing one (one flag, not a depth, so in f((a,b),c) the
// comma before c ends an entry). The last entry runs to the end and counts even when empty;
// a text that is empty after trimming has none. Entries are not trimmed.
QStringList astrSignatureEntries(const QString& strText);

// One signature entry taken apart.
struct SSignatureEntry
{
    QString strType;
    QString strName;
    // The trimmed text after the first "=", when there is one.
    QString strDefault;
    bool bHasDefault = false;
    // False when the declaration has no blank between type and name; type and name then
    // both hold the whole declaration.
    bool bWellFormed = true;
};

// Trims the entry, splits off a default at its first "=" and the name at the last blank of
// what stays.
SSignatureEntry oParseSignatureEntry(const QString& strEntry);

// Whether the text equals one of the words, without regard to case (type words, skipped
// shaper names).
bool bIsOneOfWords(const QString& strText, std::initializer_list<const char*> aszWords);
// What a "bool" argument may be: true, false, 0 or 1, in any case.
bool bIsBoolArgumentText(const QString& strText);
// Whether the text opens a nested pattern call: "pattern" in any case, then after optional
// blanks "(".
bool bStartsPatternCall(const QString& strText);

} // namespace Kv
