#pragma once

// What the import shapers share: they are filters registered by name, read one file and
// hand back its content as a new item marked as read from a file, and tell the app about
// files they had to reject when it runs with a window.

#include "Framework/Shaper.h"
#include "GeometryInstance/Operand.h"

#include <QString>
#include <QStringList>

#include <memory>

class YEnvironment;

namespace Kv
{

class CRecipe;

namespace ImportShaper
{

// Marks the item as read from a file (the operand cache keeps such items longer) and
// stores it as result 0 of the call, offered to the operand cache. The assignment's own
// answer does not decide the import's.
void Finish(const YEnvironment& oArguments, CRecipe* poRecipe, std::shared_ptr<IOperand::IItem> poItem);

// Sends the app the "CallbacksInternal" command, only when the application runs
// interactively.
void CallAppWhenInteractive(const QString& strCommand, const QStringList& astrArguments);

// The text after the last "/" or "\" of a path.
QString strFileNamePart(const QString& strPath);

// The file a script names, wherever the script runs from: the path itself when it exists,
// else the same relative path in the script's (or app's) folder, else the file of that name
// there; the path as given when none exists.
QString strResolveInputPath(const QString& strPath);

} // namespace ImportShaper

} // namespace Kv
