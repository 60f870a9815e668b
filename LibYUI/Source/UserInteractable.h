#pragma once

// Asking the user from any thread: open or save a file, pick a folder, answer a question.
// The application's root element implements it and registers itself when it is built; the
// interface's own answers are empty, as if the user cancelled.

#include <QString>

class IYUserInteractable
{
public:
    // Registers this object as the process-wide handler; the one built last wins.
    IYUserInteractable();

    // The registered handler, or null when none is registered.
    static IYUserInteractable* poGetInstance();

    // The chosen path, with bMultiple the chosen paths joined by ','; empty on cancel. The
    // filter has QFileDialog's form ("Meshes (*.stl *.obj);;All files (*)").
    virtual QString strOpenFileDialog(const QString& strCaption, const QString& strFilter, bool bMultiple);
    virtual QString strSaveFileDialog(const QString& strCaption, const QString& strFilter);
    virtual QString strOpenFolderDialog(const QString& strCaption, const QString& strStartFolder);
    // True for yes.
    virtual bool bAskQuestion(const QString& strText, const QString& strInformativeText);

protected:
    // Never deleted through the interface. A handler that goes away unregisters itself, so
    // callers never reach a destroyed one.
    ~IYUserInteractable();
};
