#pragma once

// One volumetric source located in a density field; the model turns it into located source
// records and merges them into its source terms.

#include "quenta/io/record_kinds.h"
#include "quenta/io/source_terms.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kv
{
class CDensityInstance;

class CSimulationSourceTerm
{
public:
    CSimulationSourceTerm() = default;
    CSimulationSourceTerm(const CSimulationSourceTerm&) = default;
    virtual ~CSimulationSourceTerm() = default;

    void SetCurrentDensity(double d);
    void SetCurrentDensity(const std::string& strFormula);
    // Components 0 to 255; anything else is reported and changes nothing.
    void SetComponent(int iComponent);
    int iGetComponent() const { return m_nComponent; }
    // The reference's inside test keeps the instance alive; a null instance is reported.
    void SetOnDensityField(const std::shared_ptr<CDensityInstance>& poInstance);
    quenta::io::SourceTermType eGetType() const { return m_eType; }
    // Whether a density field was set.
    bool bHasDensityField() const;

    // The source-term value the model merges: current density with one located term; an unset
    // kind is reported and gives a uniform body force of (0, 0, 0).
    quenta::io::SourceTerms oCreateSourceTerms() const;

private:
    quenta::io::SourceTermType m_eType = quenta::io::SourceTermType::INVALID;
    quenta::io::Denfield m_oField;
    quenta::io::SourceValue m_oValue = 0.0;
    std::uint8_t m_nComponent = 255;
};
} // namespace Kv
