#pragma once

// A shaper written by an app: its kind, description, parameters and returns are what the app
// registered, and its work is the app's body callback, which reads the arguments and assigns
// the results through the custom-shaper interface while it runs.

#include "Framework/Shaper.h"

#include <QString>

#include <memory>
#include <mutex>

namespace Kv
{

class CCustomShaper : public IFilter
{
public:
    // The app's function; true when the shaper succeeded.
    using FBody = bool (*)();

    class CFactory : public IShaper::CFactory
    {
    public:
        CFactory(EShaperType eType, const QString& strName, const QString& strDescription, FBody fnBody);
        // Takes the factory out of the shaper registry, which never keeps a destroyed one.
        virtual ~CFactory();

        std::shared_ptr<IShaper> pxCreateShaper() const override;

        const QString& strDescription() const { return m_strDescription; }
        FBody fnBody() const { return m_fnBody; }
        // The lists are appended to while shapers of the factory copy them on other threads.
        void AddParameter(std::shared_ptr<CShaperParameter> poParameter);
        void AddReturn(std::shared_ptr<CShaperParameter> poReturn);
        TShaperParameterList aParameters() const;
        TShaperParameterList aReturns() const;

    private:
        const QString m_strDescription;
        const FBody m_fnBody;
        mutable std::mutex m_oListMutex; // guards the two lists
        TShaperParameterList m_apoParameters;
        TShaperParameterList m_apoReturns;
    };

    explicit CCustomShaper(const CFactory* poFactory) : m_poFactory(poFactory) {}

    // The registered kind; patterns and output shapers run like filters.
    EShaperType eType() override { return m_poFactory->eType(); }
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_NONE; }
    bool bIsCustomShaper() override { return true; }
    void UpdateHash(CRecipe*, YSHA1*) override {}
    TShaperParameterList aGetParameters() override { return m_poFactory->aParameters(); }
    TShaperParameterList aGetReturns() override { return m_poFactory->aReturns(); }
    void ApplyTypeRestrictions(TShaperParameterList&, TShaperParameterList&) override {}
    bool bListAware() const override { return false; }
    QString strDescription() override { return m_poFactory->strDescription(); }
    // Runs the body with the call published as the current execution (see
    // CCustomShaperInterface); its answer is the result.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

private:
    // Outlives the shaper: factories stay registered until the process ends.
    const CFactory* m_poFactory;
};

} // namespace Kv
