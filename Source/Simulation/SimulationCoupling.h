#pragma once

// Couplings of two domains along an interface surface, and kinematic points: rigid body elements
// attached to a surface whose six directions are each free, fixed, elastically supported or
// loaded, enforced by a penalty or a Nitsche method in a local coordinate system.

#include "Math/Vector3.h"
#include "quenta/io/couplings.h"

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace Kv
{
class CSimulationCoupling
{
public:
    CSimulationCoupling() = default;
    explicit CSimulationCoupling(const quenta::io::CouplingDefinition& oRecord) : m_oRecord(oRecord) {}

    quenta::io::CouplingDefinition get_coupling() const { return m_oRecord; }

    void SetDomains(const std::string& strFirst, const std::string& strSecond);
    void SetFirstDomain(const std::string& str) { m_oRecord.domain_1 = str; }
    void SetSecondDomain(const std::string& str) { m_oRecord.domain_2 = str; }
    void SetCouplingSurface(const std::string& str) { m_oRecord.interface_path = str; }
    QString strGetFirstDomain() const;
    QString strGetSecondDomain() const;
    QString strGetCouplingSurface() const;

    void SetCouplingFields(const std::vector<unsigned char>& aFields);
    // Adds the field unless it is there; its position in the list. Fields outside 0..255 are
    // reported and give -1.
    int iAddCouplingField(int iField);
    int iGetNumberOfCouplingFields() const { return int(m_oRecord.fields.size()); }
    // -1 (reported) outside the list.
    int iGetCouplingField(int i) const;
    // Empties the field list; domains and surface stay.
    void ResetDefaultCoupling() { m_oRecord.fields.clear(); }

private:
    quenta::io::CouplingDefinition m_oRecord;
};

class CPenaltyMethod
{
public:
    explicit CPenaltyMethod(double dPenalty) : m_dPenalty(dPenalty) {}
    operator quenta::io::PenaltyMethod() const { return quenta::io::PenaltyMethod{m_dPenalty}; }
    double m_dPenalty;
};

class CNitscheMethod
{
public:
    explicit CNitscheMethod(double dStabilization) : m_dStabilization(dStabilization) {}
    double m_dStabilization;
};

class CElasticSupport
{
public:
    CElasticSupport(double dValue, double dStiffness) : m_dValue(dValue), m_dStiffness(dStiffness) {}
    double m_dValue;
    double m_dStiffness;
};

// Three axes, kept as given (neither normalised nor orthogonalised).
class CSimulationCoordinateSystem
{
public:
    CSimulationCoordinateSystem(const TY3Vector<double>& vecAxis0, const TY3Vector<double>& vecAxis1,
                                const TY3Vector<double>& vecAxis2)
        : m_avecAxes{vecAxis0, vecAxis1, vecAxis2}
    {
    }
    operator quenta::io::CoordinateSystem() const;
    std::array<TY3Vector<double>, 3> m_avecAxes;
};

class CKinematicPoint
{
public:
    // Identity axes, penalty method with factor 1e6, all directions free.
    CKinematicPoint(const char* szId, const TY3Vector<double>& vecLocation, const char* szInterfacePath);

    // Components 0, 1, 2 (x, y, z); any other is reported ("Invalid field index") and changes
    // nothing.
    void SetDisplacement(double dValue, int iComponent);
    void SetRotation(double dValue, int iComponent);
    void SetForce(double dValue, int iComponent);
    void SetMoment(double dValue, int iComponent);
    void SetForce(const TY3Vector<double>& vecForce);
    void SetMoment(const TY3Vector<double>& vecMoment);
    void SetDisplacement(const CElasticSupport& oSupport, int iComponent);
    void SetRotation(const CElasticSupport& oSupport, int iComponent);
    // Frees the direction: no displacement (rotation) and no force (moment).
    void UnsetDisplacement(int iComponent);
    void UnsetRotation(int iComponent);
    void SetMethod(const CPenaltyMethod& oMethod);
    void SetMethod(const CNitscheMethod& oMethod);
    void SetCoordinateSystem(const CSimulationCoordinateSystem& oSystem);

    // Writes the direction settings into the record (a set displacement wins over a force, with a
    // report when the force is not negligible) and returns a copy of it.
    operator quenta::io::Rbe2Definition();

private:
    quenta::io::Rbe2Definition m_oRecord;
    std::array<std::optional<double>, 3> m_aDisplacement;
    std::array<std::optional<double>, 3> m_aRotation;
    std::array<std::optional<double>, 3> m_aForce;
    std::array<std::optional<double>, 3> m_aMoment;
};
} // namespace Kv
