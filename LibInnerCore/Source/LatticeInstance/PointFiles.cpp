// Point files as lattices: particle files (a count, then x y z radius per particle) and
// column files (a node per line, named or inferred columns, optionally a list of beams).
//
// The column inference below is what users' files were written against, quirks included
// (a plain integer is also a hexadecimal colour): keep it as it is.

#include "LatticeInstance/Lattice.h"

#include "Runtime/ActionProgress.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QByteArrayList>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>

namespace Kv
{

// Accepts hexadecimal digits with an optional leading '#'. A null pnColor only asks whether the
// text would pass.
bool bParseHexColor(const QByteArray& abText, uint32_t* pnColor)
{
    QByteArray ab = abText.trimmed();
    if (ab.startsWith('#'))
        ab.remove(0, 1);
    bool bOk = false;
    const uint nValue = ab.toUInt(&bOk, 16);
    if (!bOk)
        return false;
    // Fewer than eight digits carry no alpha, so it is filled in as opaque: "#FF8000" becomes
    // 0xFFFF8000.
    if (pnColor)
        *pnColor = ab.size() < 8 ? nValue + 0xFF000000u : nValue;
    return true;
}

// Clamps each component to 0..1 and rounds to the nearest byte. 0.5 becomes floor(127.5 + 0.5) =
// 128, so red 1, green 0.5, blue 0, alpha 1 pack to 0xFFFF8000.
uint32_t nPackColorARGB(float r, float g, float b, float a)
{
    auto nByte = [](float c) { return c < 0 ? 0u : uint32_t(std::floor(std::min(c, 1.0f) * 255.0f + 0.5f)); };
    return (nByte(a) << 24) | (nByte(r) << 16) | (nByte(g) << 8) | nByte(b);
}

namespace
{

// Stores the error text with the path in front and hands back an empty pointer, which every reader
// here returns to signal failure.
std::shared_ptr<CLattice> poLatticeFailure(const QString& strPath, const char* szMessage)
{
    YSetError(strPath + QStringLiteral(": ") + YTr(szMessage));
    return {};
}

bool bSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Letters other than e and E end a number, so "nan" or "inf" yields an empty token and fails as a
// syntax error.
bool bNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == 'e' || c == 'E' || c == '-' || c == '+' || c == '.';
}

// A number of the file: what QByteArray::toDouble reads, and finite. "inf", "nan" and
// values beyond the double range are not numbers of a point file.
std::optional<double> odNumber(const QByteArray& ab)
{
    bool bOk = false;
    const double d = ab.toDouble(&bOk);
    return bOk && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

bool bHex(const QByteArray& ab)
{
    return bParseHexColor(ab, nullptr);
}

void GrowBox(TYAxisAlignedBox<float>& oBox, const TY3Vector<float>& vec, float fRadius)
{
    oBox.IncludePoint(vec - TY3Vector<float>(fRadius, fRadius, fRadius));
    oBox.IncludePoint(vec + TY3Vector<float>(fRadius, fRadius, fRadius));
}

// Walks the bytes directly and treats line breaks like any other space, so the four values of a
// particle may be spread over lines. Whatever follows the last counted particle is not read.
std::shared_ptr<CLattice> poReadParticles(const QString& strPath, const QByteArray& abBytes,
                                          IYActionProgress* poProgress)
{
    const char* p = abBytes.constData();
    const char* const pEnd = p + abBytes.size();
    while (p < pEnd && bSpace(*p))
        ++p;
    // Takes digits only: a sign leaves this empty, and the conversion then fails just as it does
    // for a count too large for 64 bits.
    const char* pDigits = p;
    while (p < pEnd && *p >= '0' && *p <= '9')
        ++p;
    bool bOk = false;
    const qulonglong nCount = QByteArray(pDigits, int(p - pDigits)).toULongLong(&bOk);
    if (!bOk || nCount == 0)
        return poLatticeFailure(strPath, "Expected non-zero particle count in first datum.");
    auto poLattice = std::make_shared<CLattice>();
    // A particle takes at least eight bytes ("0 0 0 0" and a separator): a count beyond what
    // the file can hold is met by the syntax error below, not by a huge reservation.
    poLattice->m_aNodes.reserve(size_t(std::min<qulonglong>(nCount, qulonglong(abBytes.size() / 8 + 1))));
    poLattice->m_oBBox.SetEmpty();
    for (qulonglong m = 0; m < nCount; ++m)
    {
        // Reports once per 65536 particles. For 131073 particles the fractions are 0, 0.5 and 1; a
        // single particle would divide by zero, hence the separate case.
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
            // At the end of the bytes the token is empty and does not convert, which is how a
            // count larger than the data is caught.
            f = QByteArray(pStart, int(p - pStart)).toFloat(&bNumber);
            if (!bNumber || !std::isfinite(f))
                return poLatticeFailure(strPath, "Syntax error in file.");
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

// Field names from the first data line when the file has no header; false when its columns
// cannot be told apart.
bool bInferFields(const QByteArrayList& aTokens, QByteArrayList& aFields)
{
    // Three tokens are a bare position. A fifth token leaves two values after the position, a
    // layout that is not supported.
    const int t = int(aTokens.size());
    if (t < 3 || t == 5)
        return false;
    aFields = {"X", "Y", "Z"};
    if (t == 3)
        return true;
    if (t == 4)
    {
        // The colour test must come first, as the radius test would accept plain integers too. "5"
        // is therefore taken as HEXCOLOR and "0.5" as RADIUS.
        if (bHex(aTokens[3]))
            aFields << "HEXCOLOR";
        else if (odNumber(aTokens[3]))
            aFields << "RADIUS";
        else
            return false;
        return true;
    }
    int nHex = 0;
    for (int k = 3; k < t; ++k)
        nHex += bHex(aTokens[k]) ? 1 : 0;
    // Integers count here as well: a headerless "1 2 3 0 0 1" has three such tokens and is
    // refused, while "1 2 3 0.0 0.0 1.0" has none and goes on.
    if (nHex >= 2)
        return false;
    bool bRadius = false;
    // There is no increment in the loop header: each branch has to advance k by the tokens it
    // named, or return.
    for (int k = 3; k < t;)
    {
        if (bHex(aTokens[k]))
        {
            aFields << "HEXCOLOR";
            k += 1;
            continue;
        }
        if (k + 2 < t)
        {
            const auto a = odNumber(aTokens[k]), b = odNumber(aTokens[k + 1]), c = odNumber(aTokens[k + 2]);
            if (a && b && c)
            {
                const double dLength = std::sqrt(*a * *a + *b * *b + *c * *c);
                // The tolerance allows for normals written with few decimals.
                const bool bUnit = dLength > 0.999 && dLength < 1.001;
                const int nAfter = t - (k + 3);
                auto bInRange = [](const std::optional<double>& od, double dMax)
                { return od && *od >= 0 && *od <= dMax; };
                // Names three colour columns and moves k past them. A following number within the
                // same range is taken as alpha.
                auto AddColour = [&](double dMax)
                {
                    aFields << "R"
                            << "G"
                            << "B";
                    k += 3;
                    if (k < t && bInRange(odNumber(aTokens[k]), dMax))
                    {
                        aFields << "A";
                        k += 1;
                    }
                };
                // A unit triple is ambiguous, and the number of tokens after it decides. In "0 0 0
                // 0.0 0.0 1.0 0.5 2.5" two follow, so it becomes R G B, then 0.5 is A and 2.5 is
                // RADIUS. With none or at least three after it, the triple is a normal.
                if (bUnit && (nAfter == 1 || nAfter == 2))
                    AddColour(1);
                else if (bUnit)
                {
                    aFields << "NX"
                            << "NY"
                            << "NZ";
                    k += 3;
                }
                else if (nHex == 0 && bInRange(a, 255) && bInRange(b, 255) && bInRange(c, 255))
                    AddColour(255);
                else
                    return false;
                continue;
            }
        }
        // Only one lone number can be the radius; a second one makes the layout unclear and fails.
        if (!bRadius && odNumber(aTokens[k]))
        {
            aFields << "RADIUS";
            bRadius = true;
            k += 1;
            continue;
        }
        return false;
    }
    return true;
}

// What one node line holds.
struct SNodeLine
{
    // An empty optional means that the line gave no number for the field, which a plain 0 could
    // not express. poReadColumns relies on this to check the combinations.
    std::optional<double> aodPosition[3];
    std::optional<double> aodNormal[3];
    std::optional<double> aodColour[4]; // R, G, B, A
    std::optional<double> odRadius;
    std::optional<uint32_t> onID;
    std::optional<uint32_t> onHexColor;
};

// Mismatch means that a value is of the wrong kind for its column. Missing values are not judged
// here but by the caller.
enum class ELineResult
{
    Ok,
    Mismatch
};

// Pairs tokens with fields in order. Empty tokens from repeated spaces are passed over without
// using up a field, so they do not shift the columns.
ELineResult eReadNodeLine(const QByteArrayList& aTokens, const QByteArrayList& aFields, SNodeLine& o)
{
    static const char* const aszPosition[] = {"X", "Y", "Z"};
    static const char* const aszNormal[] = {"NX", "NY", "NZ"};
    static const char* const aszColour[] = {"R", "G", "B", "A"};
    int j = 0;
    for (const QByteArray& abRaw : aTokens)
    {
        if (abRaw.isEmpty())
            continue;
        // Tokens beyond the named fields belong to no field and are ignored.
        if (j >= aFields.size())
            break;
        const QByteArray& abField = aFields[j++];
        const QByteArray abToken = abRaw.trimmed();
        // Numbers are tried first, so a colour made of digits alone needs its '#': "112233" in a
        // HEXCOLOR column is refused below, whereas "#112233" is no number and reaches the colour
        // branch.
        if (const std::optional<double> od = odNumber(abToken))
        {
            bool bTaken = false;
            for (int a = 0; a < 3 && !bTaken; ++a)
            {
                if (abField == aszPosition[a])
                    o.aodPosition[a] = od, bTaken = true;
                else if (abField == aszNormal[a])
                    o.aodNormal[a] = od, bTaken = true;
            }
            for (int a = 0; a < 4 && !bTaken; ++a)
                if (abField == aszColour[a])
                    o.aodColour[a] = od, bTaken = true;
            if (bTaken)
                continue;
            if (abField == "RADIUS")
                o.odRadius = od;
            else if (abField == "ID")
            {
                // Checked before the cast, because converting a double outside the range of
                // uint32_t is undefined. Fractions are cut off: 7.9 gives ID 7.
                if (*od < 0 || *od > 4294967295.0)
                    return ELineResult::Mismatch;
                o.onID = uint32_t(*od);
            }
            else if (abField == "HEXCOLOR")
                return ELineResult::Mismatch;
            continue;
        }
        uint32_t nColor = 0;
        // Text that reads as a colour is refused in any other column, so "abc" under X is a
        // mismatch. Other text, such as "n/a", is passed over and leaves its field empty.
        if (bParseHexColor(abToken, &nColor))
        {
            if (abField != "HEXCOLOR")
                return ELineResult::Mismatch;
            o.onHexColor = nColor;
        }
    }
    return ELineResult::Ok;
}

// Divides the given bytes (mask of byte shifts) of every stored colour word by 255, rounded:
// the values stored so far were read as fractions and turn out to be 0..255 values.
void RescaleStoredColours(std::vector<CLattice::SNode>& aNodes, std::initializer_list<int> aiShifts)
{
    for (CLattice::SNode& oNode : aNodes)
        for (const int iShift : aiShifts)
        {
            const uint32_t nByte = (oNode.nFlags >> iShift) & 0xFFu;
            // A value of 1 read as a fraction was stored as byte 255 and becomes 1 here, the same
            // byte that 1 / 255 would pack to.
            const uint32_t nScaled = uint32_t(std::lround(double(nByte) / 255.0));
            oNode.nFlags = (oNode.nFlags & ~(0xFFu << iShift)) | (nScaled << iShift);
        }
}

struct SBeamLine
{
    bool bValid = false;
    CLattice::SBeam oBeam;
};

// Needs two zero-based node indexes; two radii and then two rounding flags may follow. The nodes
// must all be read by now, since indexes are checked against them and radii may be taken from
// them.
SBeamLine oReadBeamLine(const QByteArrayList& aTokens, const std::vector<CLattice::SNode>& aNodes)
{
    SBeamLine o;
    if (aTokens.size() < 2)
        return o;
    bool bOk1 = false, bOk2 = false;
    const uint n1 = aTokens[0].toUInt(&bOk1, 10), n2 = aTokens[1].toUInt(&bOk2, 10);
    if (!bOk1 || !bOk2 || n1 >= aNodes.size() || n2 >= aNodes.size())
        return o;
    CLattice::SBeam& oBeam = o.oBeam;
    oBeam.nStartNode = n1;
    oBeam.nEndNode = n2;
    if (aTokens.size() >= 4)
    {
        bool bOkA = false, bOkB = false;
        const float a = aTokens[2].toFloat(&bOkA), b = aTokens[3].toFloat(&bOkB);
        // The radii are used as a pair: if either is unreadable, both are ignored.
        if (bOkA && bOkB && std::isfinite(a) && std::isfinite(b))
        {
            oBeam.fStartRadius = a;
            oBeam.fEndRadius = b;
        }
    }
    if (aTokens.size() >= 6)
    {
        // Anything except "0" and "false" in any case counts as rounded.
        auto bRounded = [](const QByteArray& ab)
        { return ab.compare("false", Qt::CaseInsensitive) != 0 && ab != "0"; };
        oBeam.bStartRounded = bRounded(aTokens[4]) ? 1 : 0;
        oBeam.bEndRounded = bRounded(aTokens[5]) ? 1 : 0;
    }
    // A radius that is still 0 here is taken from the node at that end, so an explicit 0 in the
    // file has the same effect.
    if (oBeam.fStartRadius == 0)
        oBeam.fStartRadius = aNodes[n1].fRadius;
    if (oBeam.fEndRadius == 0)
        oBeam.fEndRadius = aNodes[n2].fRadius;
    o.bValid = true;
    return o;
}

// Room for the lines still to come, estimated from the length of the first one: never more
// than the file's bytes can hold.
size_t nEstimatedLines(qsizetype nFileBytes, qsizetype nLineBytes)
{
    // Divides by the line length plus its line break, rounding up for a last line without one: 999
    // bytes with lines of 19 characters give 1018 / 20 = 50.
    return size_t((nFileBytes + nLineBytes) / (nLineBytes + 1));
}

// Goes through the lines once: the first one that is neither blank nor a comment settles the
// columns, node lines follow, and after a "beams" line everything is read as beams.
std::shared_ptr<CLattice> poReadColumns(const QString& strPath, const QByteArray& abBytes)
{
    if (!abBytes.contains('\n'))
        return poLatticeFailure(strPath, "Syntax error in file.");
    auto poLattice = std::make_shared<CLattice>();
    std::vector<CLattice::SNode>& aNodes = poLattice->m_aNodes;
    poLattice->m_oBBox.SetEmpty();
    QByteArrayList aFields;
    bool bHeaderDone = false, bBeams = false;
    // These record which fields have appeared so far. They drive the checks that later lines are
    // complete, and at the end the intent and the oriented cloud flag.
    bool bColours = false, bNormals = false, bIDs = false, bRadii = false;
    bool bColour255 = false, bAlpha255 = false;
    for (const QByteArray& abRaw : abBytes.split('\n'))
    {
        const QByteArray abLine = abRaw.trimmed();
        if (abLine.isEmpty() || abLine.startsWith(';'))
            continue;
        const QByteArrayList aTokens = abLine.split(' ');
        if (!bHeaderDone)
        {
            bHeaderDone = true;
            // A first token that is no number marks a header, whose names are stored in upper case
            // as eReadNodeLine expects. Otherwise the names are inferred, and the same line goes
            // on to be read as the first node.
            if (!odNumber(aTokens.front()))
            {
                for (const QByteArray& ab : aTokens)
                    aFields << ab.toUpper();
                continue;
            }
            if (!bInferFields(aTokens, aFields))
                return poLatticeFailure(strPath, "Could not determine the file format.");
        }
        if (bBeams)
        {
            if (poLattice->m_aBeams.empty())
                poLattice->m_aBeams.reserve(nEstimatedLines(abBytes.size(), abLine.size()));
            // Beams naming nodes the file does not have are skipped.
            const SBeamLine oBeam = oReadBeamLine(aTokens, aNodes);
            if (oBeam.bValid)
                poLattice->m_aBeams.push_back(oBeam.oBeam);
            continue;
        }
        if (abLine.compare("beams", Qt::CaseInsensitive) == 0)
        {
            bBeams = true;
            continue;
        }

        SNodeLine o;
        if (eReadNodeLine(aTokens, aFields, o) == ELineResult::Mismatch)
            return poLatticeFailure(strPath, "Syntax error: field type / value type mismatch.");
        // A normal counts only with all three components; one or two of them fail the line.
        const bool bAnyNormal = o.aodNormal[0] || o.aodNormal[1] || o.aodNormal[2];
        const bool bAllNormals = o.aodNormal[0] && o.aodNormal[1] && o.aodNormal[2];
        if (!o.aodPosition[0] || !o.aodPosition[1] || !o.aodPosition[2] || (bAnyNormal && !bAllNormals))
            return poLatticeFailure(strPath, "Syntax error: unsupported combination of fields");
        const bool bAnyColour = o.aodColour[0] || o.aodColour[1] || o.aodColour[2] || o.aodColour[3];
        if (bAnyColour)
        {
            // R, G and B are required together and alpha is optional. A line cannot have both
            // these and a hexadecimal colour.
            if (o.onHexColor || !o.aodColour[0] || !o.aodColour[1] || !o.aodColour[2])
                return poLatticeFailure(strPath, "Syntax error: unsupported combination of fields");
            bColours = true;
        }
        else if (o.onHexColor)
            bColours = true;
        else if (bColours)
            return poLatticeFailure(strPath, "Syntax error: all lines must contain values for all fields.");
        if (bAnyNormal)
            bNormals = true;
        else if (bNormals)
            return poLatticeFailure(strPath, "Syntax error: all lines must contain values for all fields.");

        if (aNodes.empty())
            aNodes.reserve(nEstimatedLines(abBytes.size(), abLine.size()));
        CLattice::SNode oNode;
        oNode.vecPosition = {float(*o.aodPosition[0]), float(*o.aodPosition[1]), float(*o.aodPosition[2])};
        if (bAnyNormal)
            oNode.vecNormal = {float(*o.aodNormal[0]), float(*o.aodNormal[1]), float(*o.aodNormal[2])};
        if (o.onID)
        {
            // IDs above 2147483647 turn negative in the node; COrientedPointCloud::poFromLattice
            // casts them back.
            oNode.nID = int32_t(*o.onID);
            bIDs = true;
        }
        else if (bIDs)
            return poLatticeFailure(strPath, "Syntax error: all lines must contain values for all fields.");
        if (o.odRadius)
        {
            oNode.fRadius = float(*o.odRadius);
            bRadii = true;
        }
        GrowBox(poLattice->m_oBBox, oNode.vecPosition, oNode.fRadius);

        if (bAnyColour)
        {
            float r = float(*o.aodColour[0]), g = float(*o.aodColour[1]), b = float(*o.aodColour[2]);
            float a = o.aodColour[3] ? float(*o.aodColour[3]) : 1.0f;
            // Colours count as fractions until a component exceeds 1, and from then on as 0..255
            // for the rest of the file. If "1 0 0" is followed by "255 128 0", the stored red byte
            // 255 is rescaled to 1. The current node is added only afterwards, so it is not
            // rescaled a second time.
            if (!bColour255 && (r > 1 || g > 1 || b > 1))
            {
                bColour255 = true;
                RescaleStoredColours(aNodes, {16, 8, 0});
            }
            // Alpha switches separately, since 0..255 colours may come with an alpha of 0..1.
            if (!bAlpha255 && a > 1)
            {
                bAlpha255 = true;
                RescaleStoredColours(aNodes, {24});
            }
            if (bColour255)
                r /= 255, g /= 255, b /= 255;
            if (bAlpha255)
                a /= 255;
            oNode.nFlags = nPackColorARGB(r, g, b, a);
        }
        else if (o.onHexColor)
            oNode.nFlags = *o.onHexColor;
        aNodes.push_back(oNode);
    }
    // Reached when the file holds nothing but blank lines and comments.
    if (!bHeaderDone)
        return poLatticeFailure(strPath, "Could not determine the file format.");
    // Gives "points,colors,normals" when both were present. With neither, the intent keeps its
    // initial value.
    if (bColours || bNormals)
        poLattice->m_strIntent = QStringLiteral("points") +
                                 (bColours ? QStringLiteral(",colors") : QString()) +
                                 (bNormals ? QStringLiteral(",normals") : QString());
    // Requires exactly what an oriented cloud can hold, position, normal and ID, because
    // poFromLattice would drop the rest. A "beams" line rules it out even if no valid beam
    // follows.
    poLattice->m_bOrientedPointCloud = bNormals && bIDs && !bColours && !bRadii && !bBeams;
    poLattice->m_bBBoxValid = true;
    return poLattice;
}

} // namespace

// Chooses the format by extension alone: ".pty" in any case means particles, everything else
// columns. An empty file gets the same error as an unreadable one, and progress is reported for
// particles only.
std::shared_ptr<CLattice> CLattice::poReadPointFile(const QString& strPath, IYActionProgress* poProgress)
{
    const QByteArray abBytes = oYLoadAsset(strPath);
    if (abBytes.isEmpty())
        return poLatticeFailure(strPath, "Error reading file.");
    if (strPath.endsWith(QLatin1String(".pty"), Qt::CaseInsensitive))
        return poReadParticles(strPath, abBytes, poProgress);
    return poReadColumns(strPath, abBytes);
}

} // namespace Kv
