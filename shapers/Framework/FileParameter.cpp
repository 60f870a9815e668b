/*
 * Handles a parameter whose value is a file path, chosen with a button and shown by its file name.
 * OnPanelButton gets a path from the dialog hook and hands it to SetValue. That stores the full
 * text through the base class and writes a shortened name to the display variable, to which the
 * panel's text box is bound.
 */
#include "Framework/FileParameter.h"

#include "Framework/FileDialogHook.h"
#include "Framework/ParameterText.h"

namespace Kv
{

namespace
{
constexpr int nDisplayNameLength = 32;
}

// A non-empty default path makes the parameter optional even when bOptional is passed as false.
CFileParameter::CFileParameter(const QString& strName, const QString& strText, const QString& strDefaultPath,
                               const QString& strDialogCaption, const QString& strFileFilter, bool bOptional)
    : CShaperParameter(strName, strText, QStringLiteral("string")), strDefaultPath(strDefaultPath),
      strDialogCaption(strDialogCaption), strFileFilter(strFileFilter),
      bOptional(bOptional || !strDefaultPath.isEmpty())
{
}

CFileParameter::~CFileParameter() = default;

QString CFileParameter::strPanelXML()
{
    // The icon's click script finds its neighbours by the names 'Button' and 'TextBox', so these
    // must change together with the script.
    return QLatin1String("<Grid name='") + strXmlAttributeText(strName) +
           QLatin1String("' columns='2' cellSpacing='8,8' style='TopLeft'>"
                         "\t<Grid cellSpacing='0,0' columns='1' width='100%' top='0'>"
                         "\t\t<Button name='Button' style='SmallPrimaryButton' width='192' text='") +
           strXmlAttributeText(strText) +
           QLatin1String("'/>\t\t<TextBox name='TextBox' textColor='MapNameColor' style='RightPanelText' "
                         "width='192' variable='") +
           strXmlAttributeText(strDisplayVariable()) +
           QLatin1String("'/>\t</Grid>\t<Button name='TrashIcon' enabled='false' style='IconButton' top='-4' "
                         "icon='IconDelete' onClick='$Parent.Button.Show(); $Parent.TextBox.Hide(); "
                         "Disable();'/></Grid>");
}

int CFileParameter::nPanelHeight()
{
    return 72;
}

void CFileParameter::OnPanelButton()
{
    const QString strPath = strRunOpenFileDialog(strDialogCaption, strFileFilter, false);
    // The path is empty after a cancel or without an installed dialog; the earlier value then
    // stays.
    if (!strPath.isEmpty())
        SetValue(strPath);
}

void CFileParameter::SetValue(const QString& strValue)
{
    CShaperParameter::SetValue(strValue);
    if (strValue.isEmpty())
        return;
    // A recipe's text keeps a path in the quotes it was written in (and written back in):
    // the name shown is the file's, without them.
    QString strPath = strValue.trimmed();
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (strPath.size() >= 2 && strPath.startsWith(QLatin1Char('"')) && strPath.endsWith(QLatin1Char('"')))
        strPath = strPath.mid(1, strPath.size() - 2);
    // Cutting at both separators handles mixed paths: "C:\parts/a\b.stl" becomes "a\b.stl" here
    // and "b.stl" on the next line. Without a separator lastIndexOf gives -1, so the cut starts at
    // 0 and keeps the whole text.
    QString strFileName = strPath.mid(strPath.lastIndexOf(QLatin1Char('/')) + 1);
    strFileName = strFileName.mid(strFileName.lastIndexOf(QLatin1Char('\\')) + 1);
    // A name of 32 characters stays whole; one of 40 is shown as its first 32 followed by "...",
    // which drops the extension. The stored path is not shortened.
    if (strFileName.size() > nDisplayNameLength)
        strFileName = strFileName.left(nDisplayNameLength) + QLatin1String("...");
    SetGlobalText(strDisplayVariable(), strFileName);
}

QString CFileParameter::strDisplayVariable()
{
    return strVariableName() + QLatin1String(".DisplayName");
}

QString CFileParameter::strDefault()
{
    return strDefaultPath;
}

QString CFileParameter::strAttribute()
{
    return QStringLiteral("[Attributes.Parameter(typeof(Attributes.FileParameter))]");
}

bool CFileParameter::bIsOptional()
{
    return bOptional;
}

} // namespace Kv
