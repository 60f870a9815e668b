#pragma once

// A file path parameter (type "string"): a button opens a file dialog, and the panel shows
// the chosen file's name, kept in "Project." + strId + ".DisplayName".

#include "Framework/ShaperParameter.h"

namespace Kv
{

class CFileParameter : public CShaperParameter
{
public:
    // Optional when bOptional is set or the default path is not empty. strDialogCaption and
    // strFileFilter go to the open-file dialog (such as "3MF format (3MF)" and "*.3mf").
    CFileParameter(const QString& strName, const QString& strText, const QString& strDefaultPath,
                   const QString& strDialogCaption, const QString& strFileFilter, bool bOptional);
    virtual ~CFileParameter();

    QString strPanelXML() override;
    int nPanelHeight() override;
    // Asks for one file; a chosen path becomes the value, a cancel changes nothing.
    void OnPanelButton() override;
    // Stores the path and, unless it is empty, its display name: the file name after the
    // last slash or backslash (of the path without the double quotes a recipe's text encloses
    // it in), cut to 32 characters plus "..." when longer.
    void SetValue(const QString& strValue) override;
    QString strDisplayVariable() override;
    QString strDefault() override;
    QString strAttribute() override;
    bool bIsOptional() override;

    const QString strDefaultPath;
    const QString strDialogCaption;
    const QString strFileFilter;
    const bool bOptional;
};

} // namespace Kv
