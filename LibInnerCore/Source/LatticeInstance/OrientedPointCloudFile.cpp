// Oriented point cloud text files: a point per line with its position, normal and surface ID
// in named columns (a header line) or in the default order X Y Z NX NY NZ [ID].

#include "LatticeInstance/OrientedPointCloud.h"

#include "Runtime/AssetProvider.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QByteArrayList>

#include <optional>

namespace Kv
{

namespace
{

// Records the message behind the file's path and returns an empty pointer, so that the reader can
// report and leave in one statement.
std::shared_ptr<COrientedPointCloud> poFail(const QString& strPath, const char* szMessage)
{
    YSetError(strPath + QStringLiteral(": ") + YTr(szMessage));
    return {};
}

std::optional<float> ofNumber(const QByteArray& abField)
{
    bool bOk = false;
    const float f = abField.toFloat(&bOk);
    return bOk ? std::optional<float>(f) : std::nullopt;
}

// The values serve as indexes into aszNames and as bit numbers in nSet, so the order must match
// both. eOther comes last and therefore equals the number of known names.
enum EColumn
{
    eX,
    eY,
    eZ,
    eNX,
    eNY,
    eNZ,
    eID,
    eOther,
};

// Compares exactly; the caller passes the name in upper case, which lets a header say "nx" or
// "NX".
EColumn eColumnOf(const QByteArray& abName)
{
    static const char* const aszNames[] = {"X", "Y", "Z", "NX", "NY", "NZ", "ID"};
    for (int i = 0; i < eOther; ++i)
        if (abName == aszNames[i])
            return EColumn(i);
    return eOther;
}

} // namespace

std::shared_ptr<COrientedPointCloud> COrientedPointCloud::poReadFromFile(const QString& strPath)
{
    const QByteArray abBytes = oYLoadAsset(strPath);
    if (abBytes.isEmpty())
        return poFail(strPath, "Error reading file.");
    auto poCloud = std::make_shared<COrientedPointCloud>();
    if (!abBytes.contains('\n'))
        return poFail(strPath, "Syntax error in file.");

    const QByteArrayList aLines = abBytes.split('\n');
    std::vector<EColumn> aeColumns;
    qsizetype iLine = 0;
    for (; iLine < aLines.size() && aeColumns.empty(); ++iLine)
    {
        const QByteArray abLine = aLines[iLine].trimmed();
        if (abLine.isEmpty() || abLine.startsWith(';'))
            continue;
        const QByteArrayList aFields = abLine.split(' ');
        // A number in the first field means that there is no header. Six fields are then position
        // and normal, and a seventh is the ID.
        if (ofNumber(aFields[0].trimmed()))
        {
            if (aFields.size() < 6)
                return poFail(strPath, "Could not determine the file format.");
            aeColumns = {eX, eY, eZ, eNX, eNY, eNZ};
            if (aFields.size() > 6)
                aeColumns.push_back(eID);
            // This line is already the first point.
            break;
        }
        // Unknown names still take a place as eOther, which keeps the later columns aligned with
        // their values.
        for (const QByteArray& abName : aFields)
            aeColumns.push_back(eColumnOf(abName.toUpper()));
    }
    bool bReserved = false;
    for (; iLine < aLines.size(); ++iLine)
    {
        const QByteArray abLine = aLines[iLine].trimmed();
        if (abLine.isEmpty() || abLine.startsWith(';'))
            continue;
        SPoint oPoint;
        unsigned nSet = 0;
        size_t iColumn = 0;
        for (const QByteArray& abRaw : abLine.split(' '))
        {
            const QByteArray abField = abRaw.trimmed();
            if (abField.isEmpty())
                continue;
            if (iColumn >= aeColumns.size())
                break;
            const EColumn eColumn = aeColumns[iColumn++];
            const std::optional<float> of = ofNumber(abField);
            // An unreadable field uses up its column but leaves its bit clear. "1 2 x 0 0 1" gives
            // nSet 0x3B, so the line is refused below.
            if (!of || eColumn == eOther)
                continue;
            nSet |= 1u << eColumn;
            switch (eColumn)
            {
            case eX:
                oPoint.vecPosition.x = *of;
                break;
            case eY:
                oPoint.vecPosition.y = *of;
                break;
            case eZ:
                oPoint.vecPosition.z = *of;
                break;
            case eNX:
                oPoint.vecNormal.x = *of;
                break;
            case eNY:
                oPoint.vecNormal.y = *of;
                break;
            case eNZ:
                oPoint.vecNormal.z = *of;
                break;
            case eID:
            {
                bool bOk = false;
                // Reads the ID again from the text, since a float would turn 16777217 into
                // 16777216. Numbers that are no unsigned integer, such as "-1" or "1.5", give ID
                // 0.
                const uint nID = abField.toUInt(&bOk, 10);
                oPoint.nSurfaceID = bOk ? nID : 0;
                break;
            }
            case eOther:
                break;
            }
        }
        // Bits 0 to 5 are the position and the normal, all required; the ID in bit 6 is optional.
        if ((nSet & 0x3Fu) != 0x3Fu)
            return poFail(strPath, "Syntax error: unsupported combination of fields");
        if (!bReserved)
        {
            // Estimates the count from the first point's line: 700 bytes with lines of 13
            // characters reserve 700 / 14 + 1 = 51 points. The vector still grows if later lines
            // are shorter.
            poCloud->m_aPoints.reserve(size_t(abBytes.size() / (abLine.size() + 1)) + 1);
            bReserved = true;
        }
        poCloud->m_aPoints.push_back(oPoint);
        poCloud->m_oBox.IncludePoint(oPoint.vecPosition);
    }
    // Reached when there was no data line at all, for instance a header alone; a line without
    // normals has already failed above.
    if (poCloud->m_aPoints.empty())
        return poFail(strPath, "Oriented point cloud files must contain normals.");
    poCloud->m_bBoxValid = true;
    return poCloud;
}

} // namespace Kv
