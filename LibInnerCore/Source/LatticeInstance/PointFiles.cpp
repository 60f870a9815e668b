// Point files as lattices: particle files (a count, then x y z radius per particle) and
// column files (a node per line, named or inferred columns, optionally a list of beams).
// Colour columns are not read here yet: a colour field is ignored.

#include "LatticeInstance/Lattice.h"

#include "Runtime/ActionProgress.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QByteArrayList>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace Kv
{

namespace
{

std::shared_ptr<CLattice> poFail(const QString& strPath, const char* szMessage)
{
    YSetError(strPath + QStringLiteral(": ") + YTr(szMessage));
    return {};
}

bool bSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool bNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == 'e' || c == 'E' || c == '-' || c == '+' || c == '.';
}

std::optional<double> odNumber(const QByteArray& ab)
{
    bool bOk = false;
    const double d = ab.toDouble(&bOk);
    return bOk ? std::optional<double>(d) : std::nullopt;
}

void GrowBox(TYAxisAlignedBox<float>& oBox, const TY3Vector<float>& vec, float fRadius)
{
    oBox.IncludePoint(vec - TY3Vector<float>(fRadius, fRadius, fRadius));
    oBox.IncludePoint(vec + TY3Vector<float>(fRadius, fRadius, fRadius));
}

std::shared_ptr<CLattice> poReadParticles(const QString& strPath, const QByteArray& abBytes,
                                          IYActionProgress* poProgress)
{
    const char* p = abBytes.constData();
    const char* const pEnd = p + abBytes.size();
    while (p < pEnd && bSpace(*p))
        ++p;
    const char* pDigits = p;
    while (p < pEnd && *p >= '0' && *p <= '9')
        ++p;
    bool bOk = false;
    const qulonglong nCount = QByteArray(pDigits, int(p - pDigits)).toULongLong(&bOk);
    if (!bOk || nCount == 0)
        return poFail(strPath, "Expected non-zero particle count in first datum.");
    auto poLattice = std::make_shared<CLattice>();
    // Each particle takes at least eight bytes: a count beyond that cannot be met.
    poLattice->m_aNodes.reserve(size_t(std::min<qulonglong>(nCount, qulonglong(abBytes.size() / 8 + 1))));
    poLattice->m_oBBox.SetEmpty();
    for (qulonglong m = 0; m < nCount; ++m)
    {
        if (poProgress && m % 65536 == 0)
            poProgress->ActionProgress(nCount > 1 ? float(m) / float(nCount - 1) : 0.0f);
        float af[4];
        for (float& f : af)
        {
            while (p < pEnd && bSpace(*p))
                ++p;
            const char* pStart = p;
            while (p < pEnd && bNumberChar(*p))
                ++p;
            bool bNumber = false;
            f = QByteArray(pStart, int(p - pStart)).toFloat(&bNumber);
            if (!bNumber)
                return poFail(strPath, "Syntax error in file.");
        }
        CLattice::SNode oNode;
        oNode.vecPosition = {af[0], af[1], af[2]};
        oNode.fRadius = af[3];
        poLattice->m_aNodes.push_back(oNode);
        GrowBox(poLattice->m_oBBox, {af[0], af[1], af[2]}, af[3]);
    }
    poLattice->m_bBBoxValid = true;
    return poLattice;
}

// Fields from the first data line: X Y Z, then a radius, or a normal and a radius.
bool bInferFields(const QByteArrayList& aTokens, QByteArrayList& aFields)
{
    const int t = int(aTokens.size());
    if (t < 3 || t == 5)
        return false;
    aFields = {"X", "Y", "Z"};
    int k = 3;
    bool bRadius = false;
    while (k < t)
    {
        if (k + 2 < t)
        {
            const auto a = odNumber(aTokens[k]), b = odNumber(aTokens[k + 1]), c = odNumber(aTokens[k + 2]);
            if (a && b && c)
            {
                const double dLength = std::sqrt(*a * *a + *b * *b + *c * *c);
                if (dLength <= 0.999 || dLength >= 1.001)
                    return false;
                aFields << "NX"
                        << "NY"
                        << "NZ";
                k += 3;
                continue;
            }
        }
        if (!bRadius && odNumber(aTokens[k]))
        {
            aFields << "RADIUS";
            bRadius = true;
            ++k;
            continue;
        }
        return false;
    }
    return true;
}

std::shared_ptr<CLattice> poReadColumns(const QString& strPath, const QByteArray& abBytes)
{
    if (!abBytes.contains('\n'))
        return poFail(strPath, "Syntax error in file.");
    auto poLattice = std::make_shared<CLattice>();
    poLattice->m_oBBox.SetEmpty();
    QByteArrayList aFields;
    bool bHeaderDone = false, bBeams = false;
    bool bNormals = false, bIDs = false, bRadii = false;
    for (const QByteArray& abRaw : abBytes.split('\n'))
    {
        const QByteArray abLine = abRaw.trimmed();
        if (abLine.isEmpty() || abLine.startsWith(';'))
            continue;
        const QByteArrayList aTokens = abLine.split(' ');
        if (!bHeaderDone)
        {
            bHeaderDone = true;
            if (!odNumber(aTokens.front()))
            {
                for (const QByteArray& ab : aTokens)
                    aFields << ab.toUpper();
                continue;
            }
            if (!bInferFields(aTokens, aFields))
                return poFail(strPath, "Could not determine the file format.");
        }
        if (!bBeams && abLine.compare("beams", Qt::CaseInsensitive) == 0)
        {
            bBeams = true;
            continue;
        }
        if (bBeams)
        {
            if (aTokens.size() < 2)
                continue;
            bool bOk1 = false, bOk2 = false;
            const uint n1 = aTokens[0].toUInt(&bOk1), n2 = aTokens[1].toUInt(&bOk2);
            const size_t nNodes = poLattice->m_aNodes.size();
            if (!bOk1 || !bOk2 || n1 >= nNodes || n2 >= nNodes)
                continue;
            CLattice::SBeam oBeam;
            oBeam.nStartNode = n1;
            oBeam.nEndNode = n2;
            if (aTokens.size() >= 4)
            {
                const auto a = odNumber(aTokens[2]), b = odNumber(aTokens[3]);
                if (a && b)
                {
                    oBeam.fStartRadius = float(*a);
                    oBeam.fEndRadius = float(*b);
                }
            }
            if (aTokens.size() >= 6)
            {
                auto bRounded = [](const QByteArray& ab)
                { return ab.compare("false", Qt::CaseInsensitive) != 0 && ab != "0"; };
                oBeam.bStartRounded = bRounded(aTokens[4]);
                oBeam.bEndRounded = bRounded(aTokens[5]);
            }
            if (oBeam.fStartRadius == 0)
                oBeam.fStartRadius = poLattice->m_aNodes[n1].fRadius;
            if (oBeam.fEndRadius == 0)
                oBeam.fEndRadius = poLattice->m_aNodes[n2].fRadius;
            poLattice->m_aBeams.push_back(oBeam);
            continue;
        }

        std::optional<double> aod[6];
        std::optional<double> odRadius, odID;
        int j = 0;
        for (const QByteArray& abToken : aTokens)
        {
            if (abToken.isEmpty())
                continue;
            if (j >= aFields.size())
                break;
            const QByteArray& abField = aFields[j++];
            const std::optional<double> od = odNumber(abToken.trimmed());
            if (!od)
                continue;
            static const char* const aszAxes[] = {"X", "Y", "Z", "NX", "NY", "NZ"};
            for (int a = 0; a < 6; ++a)
                if (abField == aszAxes[a])
                    aod[a] = od;
            if (abField == "RADIUS")
                odRadius = od;
            else if (abField == "ID")
            {
                if (*od < 0 || *od > 4294967295.0)
                    return poFail(strPath, "Syntax error: field type / value type mismatch.");
                odID = od;
            }
        }
        const bool bAnyNormal = aod[3] || aod[4] || aod[5];
        if (!aod[0] || !aod[1] || !aod[2] || (bAnyNormal && !(aod[3] && aod[4] && aod[5])))
            return poFail(strPath, "Syntax error: unsupported combination of fields");
        const bool bFirst = poLattice->m_aNodes.empty();
        if ((!bFirst && bNormals != bAnyNormal) || (!bFirst && bIDs && !odID))
            return poFail(strPath, "Syntax error: all lines must contain values for all fields.");
        bNormals = bAnyNormal;
        CLattice::SNode oNode;
        oNode.vecPosition = {float(*aod[0]), float(*aod[1]), float(*aod[2])};
        if (bAnyNormal)
            oNode.vecNormal = {float(*aod[3]), float(*aod[4]), float(*aod[5])};
        if (odID)
        {
            oNode.nID = int32_t(uint32_t(*odID));
            bIDs = true;
        }
        if (odRadius)
        {
            oNode.fRadius = float(*odRadius);
            bRadii = true;
        }
        GrowBox(poLattice->m_oBBox, oNode.vecPosition, oNode.fRadius);
        poLattice->m_aNodes.push_back(oNode);
    }
    if (bNormals)
        poLattice->m_strIntent = QStringLiteral("points,normals");
    poLattice->m_bOrientedPointCloud = bNormals && bIDs && !bRadii && !bBeams;
    poLattice->m_bBBoxValid = true;
    return poLattice;
}

} // namespace

std::shared_ptr<CLattice> CLattice::poReadPointFile(const QString& strPath, IYActionProgress* poProgress)
{
    const QByteArray abBytes = oYLoadAsset(strPath);
    if (abBytes.isEmpty())
        return poFail(strPath, "Error reading file.");
    if (strPath.endsWith(QLatin1String(".pty"), Qt::CaseInsensitive))
        return poReadParticles(strPath, abBytes, poProgress);
    return poReadColumns(strPath, abBytes);
}

} // namespace Kv
