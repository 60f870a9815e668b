/*
 * Drives one shaper through typed calls. The constructor creates the shaper, prepares a variable
 * per result and reads the signature into parallel lists of names and types, whose positions are
 * the indices used by the setters. A setter checks the type, then writes the parameter's variable
 * directly or binds an object and writes its key. bProduceResult runs the shaper on that
 * environment and moves the results out of the recipe copy, which leaves the instance ready for
 * another run.
 */
#include "Framework/ShaperInstance.h"

#include "Framework/Recipe.h"
#include "Framework/ShaperParameter.h"
#include "Framework/SignatureText.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/ValueOperand.h"
#include "Math/VectorFromString.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"
#include "UVMap/MapOperand.h"

#include <QElapsedTimer>

namespace Kv
{

namespace
{

QString strReturnKey(unsigned nIndex)
{
    // The constructor, bProduceResult and DropReturnOperands must agree on this spelling. It
    // cannot clash with the keys of bBind, which are digits after the underscores: "__return0"
    // against "__0".
    return QStringLiteral("__return") + QString::number(nIndex);
}

// What the text setter demands of a value for a parameter of that type.
bool bTextFitsType(const QString& strType, const QString& strValue)
{
    // Types not listed below, such as "string" or "geometry", accept any text.
    bool bOk = true;
    // Only a whole decimal number within 32 bits passes: "12" does, while "3.0", "0x10" and the
    // empty text do not.
    if (bIsOneOfWords(strType, {"int"}))
        strValue.toInt(&bOk, 10);
    else if (bIsOneOfWords(strType, {"bool"}))
        bOk = bIsBoolArgumentText(strValue);
    else if (bIsOneOfWords(strType, {"float"}))
        strValue.toDouble(&bOk);
    else if (bIsOneOfWords(strType, {"vector"}))
    {
        // The parsed vector is thrown away; the caller stores the text itself.
        TY3Vector<float> vec(0, 0, 0);
        bOk = bYVectorFromString(strValue, &vec);
    }
    else if (bIsOneOfWords(strType, {"pattern"}))
        bOk = strValue.isEmpty() || bStartsPatternCall(strValue);
    return bOk;
}

} // namespace

// Without a progress object the pointer refers to a member of this same instance, so a member-wise
// copy would point into the other object.
CShaperInstance::CShaperInstance(CRecipe* poRecipe, IYActionProgress* poProgress, const QString& strName)
    : m_poRecipe(poRecipe ? std::make_shared<CRecipe>(*poRecipe)
                          : std::make_shared<CRecipe>(QString(), 10.0f)),
      m_poProgress(poProgress ? poProgress : &m_oFallbackProgress), m_strName(strName)
{
    // Parameters given as text may name the caller's stored operands: the copy takes them.
    if (poRecipe)
        m_poRecipe->m_oStoredOperands = poRecipe->m_oStoredOperands;
    // With an unknown name the lists stay empty, so nParameters() is 0, the setters refuse every
    // index and bProduceResult returns false.
    m_poShaper = IShaper::CFactory::poCreateByName(strName);
    if (!m_poShaper)
        return;
    m_apoParameters = m_poShaper->aGetParameters();
    m_apoReturnParameters = m_poShaper->aGetReturns();
    const QString strReturnTypes = m_poShaper->strReturnTypes();
    // Splitting an empty text would still give one empty entry and so a slot that does not exist.
    // "lattice, map" gives slot 0 "lattice" and slot 1 "map".
    if (!strReturnTypes.isEmpty())
        for (const QString& strType : strReturnTypes.split(QLatin1Char(',')))
            m_astrReturnTypes.append(strType.trimmed());
    // Result i goes to the stored operand named like the variable itself.
    for (unsigned i = 0; i < nReturns(); ++i)
        m_oEnvironment.AddVariable(std::make_shared<YVariable>(strReturnKey(i), strReturnKey(i)));
    // One empty pointer per slot; bProduceResult writes by index and relies on this size.
    m_apoReturnValues.resize(m_astrReturnTypes.size());
    // The slots' keys belong to this instance's runs alone.
    DropReturnOperands();
    ParseSignature(m_poShaper->strSignature());
}

CShaperInstance::~CShaperInstance() = default;

void CShaperInstance::ParseSignature(const QString& strSignature)
{
    // Counts from 1 for the message only; parameter indices start at 0.
    int nArgument = 1;
    for (const QString& strEntry : astrSignatureEntries(strSignature))
    {
        const SSignatureEntry oEntry = oParseSignatureEntry(strEntry);
        if (!oEntry.bWellFormed)
            YSetError(m_strName + YTr(": Error in signature near argument ") + QString::number(nArgument) +
                      YTr("(internal error)."));
        // The default is stored as the variable's value, so a parameter that is never set runs
        // with it. Other types without a default get no variable here; the first setter call
        // creates it.
        if (oEntry.bHasDefault)
            m_oEnvironment.poVariable(oEntry.strName, true)->SetValue(oEntry.strDefault);
        else if (oEntry.strType.compare(QLatin1String("string"), Qt::CaseInsensitive) == 0)
            // An unset text argument reads as the empty text.
            m_oEnvironment.poVariable(oEntry.strName, true);
        // Both lists grow together, so an index checked against the types is also valid for the
        // names.
        m_astrParameterNames.append(oEntry.strName);
        m_astrParameterTypes.append(oEntry.strType);
        ++nArgument;
    }
}

QString CShaperInstance::strParameterName(unsigned nIndex) const
{
    // value() gives an empty text for a position outside the list, also for an index so large that
    // it turns negative as an int.
    return m_astrParameterNames.value(int(nIndex));
}

QString CShaperInstance::strParameterType(unsigned nIndex) const
{
    return m_astrParameterTypes.value(int(nIndex));
}

QString CShaperInstance::strReturnType(unsigned nIndex) const
{
    return m_astrReturnTypes.value(int(nIndex));
}

int CShaperInstance::nParameterIndex(const QString& strName) const
{
    for (int n = 0; n < m_astrParameterNames.size(); ++n)
        if (m_astrParameterNames[n].compare(strName, Qt::CaseInsensitive) == 0)
            return n;
    return -1;
}

std::shared_ptr<CShaperParameter> CShaperInstance::oGetParameter(unsigned nIndex) const
{
    // This list comes from aGetParameters() and not from the parsed signature, so it is checked
    // against its own size.
    return nIndex < m_apoParameters.size() ? m_apoParameters[nIndex] : nullptr;
}

std::shared_ptr<CShaperParameter> CShaperInstance::oGetParameter(const char* szName) const
{
    const QString strName = QString::fromUtf8(szName);
    for (const std::shared_ptr<CShaperParameter>& po : m_apoParameters)
        if (po->strName == strName)
            return po;
    YLogFile::poGlobal()->Log("Warning", "Parameter %s not found.", qUtf8Printable(strName));
    return nullptr;
}

std::shared_ptr<CShaperParameter> CShaperInstance::oGetReturn(unsigned nIndex) const
{
    return nIndex < m_apoReturnParameters.size() ? m_apoReturnParameters[nIndex] : nullptr;
}

std::shared_ptr<IOperand> CShaperInstance::poReturnValue(unsigned nIndex) const
{
    return nIndex < m_apoReturnValues.size() ? m_apoReturnValues[nIndex] : nullptr;
}

bool CShaperInstance::bTakes(unsigned nIndex, std::initializer_list<const char*> aszTypes) const
{
    // The range check has to come first, because the list access behind it is unchecked.
    return nIndex < nParameters() && bIsOneOfWords(m_astrParameterTypes[int(nIndex)], aszTypes);
}

void CShaperInstance::SetVariable(unsigned nIndex, const QString& strValue)
{
    // The index is not checked here; the setters do that before they call.
    m_oEnvironment.poVariable(m_astrParameterNames[int(nIndex)], true)->SetValue(strValue);
}

void CShaperInstance::SetVariable(unsigned nIndex, double dValue)
{
    m_oEnvironment.poVariable(m_astrParameterNames[int(nIndex)], true)->SetValue(dValue);
}

bool CShaperInstance::bSetParameterValue(unsigned nIndex, bool bValue)
{
    if (!bTakes(nIndex, {"bool"}))
        return false;
    SetVariable(nIndex, bValue ? 1.0 : 0.0);
    return true;
}

bool CShaperInstance::bSetParameterValue(unsigned nIndex, const QString& strValue)
{
    // For an object parameter the text may be the name of a stored operand taken over from the
    // caller's recipe.
    if (nIndex >= nParameters() || !bTextFitsType(m_astrParameterTypes[int(nIndex)], strValue))
        return false;
    SetVariable(nIndex, strValue);
    return true;
}

bool CShaperInstance::bSetParameterValue(unsigned nIndex, double dValue)
{
    // Written so that NaN fails both ranges.
    const bool bFits = (bTakes(nIndex, {"int"}) && dValue >= -2147483648.0 && dValue <= 2147483647.0) ||
                       (bTakes(nIndex, {"Kv.BooleanOp"}) && dValue >= 0.0 && dValue <= 5.0) ||
                       bTakes(nIndex, {"float"});
    if (!bFits)
        return false;
    SetVariable(nIndex, dValue);
    return true;
}

bool CShaperInstance::bSetParameterValue(unsigned nIndex, const TY3Vector<float>& vecValue)
{
    if (!bTakes(nIndex, {"vector"}))
        return false;
    // The vector travels as an object, one value item flagged as a vector, so its three floats are
    // not converted to text and back.
    auto poItem = std::make_shared<CValueOperand::CValueItem>(QString());
    poItem->vecValue = vecValue;
    poItem->bIsVector = true;
    auto poOperand = std::make_shared<CValueOperand>();
    poOperand->m_apoItems.push_back(std::move(poItem));
    return bBind(nIndex, std::move(poOperand));
}

bool CShaperInstance::bSetParameterValue(unsigned nIndex, std::shared_ptr<CDensityInstance> poInstance)
{
    if (!poInstance || !bTakes(nIndex, {"density", "operand"}))
        return false;
    return bBind(nIndex, std::make_shared<CGeometryOperand>(std::move(poInstance)));
}

bool CShaperInstance::bSetParameterValue(unsigned nIndex, std::shared_ptr<CGeometryInstance> poInstance)
{
    if (!poInstance || !bTakes(nIndex, {"geometry", "assembly", "lattice", "pointcloud", "operand"}))
        return false;
    return bBind(nIndex, std::make_shared<CGeometryOperand>(std::move(poInstance)));
}

bool CShaperInstance::bSetParameterValue(unsigned nIndex, std::shared_ptr<CUVMap> poMap)
{
    if (!poMap || !bTakes(nIndex, {"map", "operand"}))
        return false;
    return bBind(nIndex, std::make_shared<CMapOperand>(std::move(poMap)));
}

bool CShaperInstance::bSetParameterValue(unsigned nIndex, std::shared_ptr<IOperand::IItem> poItem)
{
    if (!poItem)
        return false;
    // The item's reported type picks the cast and the typed setter then checks the parameter. If
    // the object is not of the expected class, the cast gives null, which that setter refuses.
    switch (poItem->eOperandType())
    {
    case IOperand::OPERAND_TYPE_DENSITY:
        return bSetParameterValue(nIndex, std::dynamic_pointer_cast<CDensityInstance>(poItem));
    case IOperand::OPERAND_TYPE_ASSEMBLY:
    case IOperand::OPERAND_TYPE_LATTICE:
    case IOperand::OPERAND_TYPE_POINTCLOUD:
        return bSetParameterValue(nIndex, std::dynamic_pointer_cast<CGeometryInstance>(poItem));
    case IOperand::OPERAND_TYPE_MAP:
        return bSetParameterValue(nIndex, std::dynamic_pointer_cast<CUVMap>(poItem));
    case IOperand::OPERAND_TYPE_VALUE:
        break;
    }
    return false;
}

bool CShaperInstance::bBind(unsigned nIndex, std::shared_ptr<IOperand> poOperand)
{
    // The argument getters find the object through the key the variable holds.
    const QString strKey = QStringLiteral("__") + QString::number(nIndex);
    // This line copies the pointer and the next one moves it; in the other order the recipe would
    // receive null.
    m_poRecipe->m_oStoredOperands[strKey] = poOperand;
    m_mapBoundOperands[nIndex] = std::move(poOperand);
    SetVariable(nIndex, strKey);
    return true;
}

void CShaperInstance::DropReturnOperands()
{
    // Erasing a key that is absent does nothing, so this works whichever slots were filled.
    for (unsigned i = 0; i < nReturns(); ++i)
        m_poRecipe->m_oStoredOperands.erase(strReturnKey(i));
}

bool CShaperInstance::bProduceResult()
{
    // The cast also gives null when there is no shaper, so an invalid instance ends here too.
    auto* poFilter = dynamic_cast<IFilter*>(m_poShaper.get());
    if (!poFilter)
        return false;
    QElapsedTimer oTimer;
    oTimer.start();
    if (!poFilter->bProduceResult(m_oEnvironment, m_poRecipe.get(), m_poProgress))
    {
        // Whatever the shaper assigned before it failed must not reach a later run.
        DropReturnOperands();
        return false;
    }
    for (unsigned i = 0; i < nReturns(); ++i)
    {
        const auto it = m_poRecipe->m_oStoredOperands.find(strReturnKey(i));
        if (it == m_poRecipe->m_oStoredOperands.end())
            continue;
        // Move first, then erase, since erasing invalidates the iterator. Removing the entry keeps
        // a later run that leaves this slot unfilled from collecting the old object again.
        m_apoReturnValues[i] = std::move(it->second);
        m_poRecipe->m_oStoredOperands.erase(it);
    }
    const int iMilliseconds = int(oTimer.elapsed());
    const QString strStep =
        YRunReport::oCurrent().oVariables().strGetVariable(QStringLiteral("strCurrentShaperName"), QString());
    YLogFile* poLog = YLogFile::poGlobal();
    // A non-empty name means the call is nested in a recipe step. Such a call is logged but not
    // added to the totals: 30 ms inside a step of 100 ms would otherwise count as 130.
    if (!strStep.isEmpty())
    {
        poLog->Log("RecipeStep", "%s shaper instance in %s completed in %d ms", qUtf8Printable(m_strName),
                   qUtf8Printable(strStep), iMilliseconds);
        return true;
    }
    poLog->Log("RecipeStep", "%s shaper instance completed in %d ms", qUtf8Printable(m_strName),
               iMilliseconds);
    // Counted only outside recipe steps, whose own time already holds nested calls.
    poLog->AddShaperTime(m_strName, iMilliseconds);
    return true;
}

} // namespace Kv
