#pragma once

// What the XML files the engine writes can carry: attribute names and character data. Keys
// and values that go into such files are checked where they are set, so that a save never
// fails on them, nor loses a character of them unseen.

#include <QString>

// Whether the text can name an attribute: an XML name without a namespace prefix (a letter
// or "_" first, then letters, digits, ".", "-" and "_"), as the engine's XML reader reads it.
bool bYIsXmlName(const QString& str);

// The position of the first character XML 1.0 cannot carry (a control character other than
// tab, line feed and carriage return, a surrogate without its pair, U+FFFE or U+FFFF); -1
// when there is none.
int iYFirstNonXmlCharacter(const QString& str);

// Checks a key (stored lower-cased) and a value set by szCaller: an empty text when both can
// be stored, else the error that names the key (and the character of the value) to report.
QString strYXmlKeyValueError(const char* szCaller, const QString& strKey, const QString& strValue);
