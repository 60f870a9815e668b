/*
 * Fills the records that describe couplings between two domains and constrained points on a
 * surface. The coupling setters write straight into their record and the getters read it back. A
 * point keeps its displacements, rotations, forces and moments in optional arrays beside the
 * record, and the conversion to Rbe2Definition merges them into it. A displacement and a force on
 * one direction can therefore be set in either order, and the conflict is settled at conversion.
 */
#include "Simulation/SimulationCoupling.h"

#include "Runtime/Error.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kv
{
namespace
{
QString strUpToZero(const std::string& str)
{
    // The text ends at the first zero byte: a string holding "ab", a zero and "cd" gives "ab".
    return QString::fromUtf8(str.c_str(), int(std::strlen(str.c_str())));
}

bool bValidComponent(int iComponent)
{
    // The check must come before the callers' cast to std::size_t, where -1 would become a huge
    // index into arrays of three.
    if (iComponent >= 0 && iComponent <= 2)
        return true;
    YSetError("Invalid field index");
    return false;
}
} // namespace

void CSimulationCoupling::SetDomains(const std::string& strFirst, const std::string& strSecond)
{
    m_oRecord.domain_1 = strFirst;
    m_oRecord.domain_2 = strSecond;
}

QString CSimulationCoupling::strGetFirstDomain() const { return strUpToZero(m_oRecord.domain_1); }
QString CSimulationCoupling::strGetSecondDomain() const { return strUpToZero(m_oRecord.domain_2); }
QString CSimulationCoupling::strGetCouplingSurface() const { return strUpToZero(m_oRecord.interface_path); }

void CSimulationCoupling::SetCouplingFields(const std::vector<unsigned char>& aFields)
{
    // Replaces the whole list and keeps duplicates as given, unlike iAddCouplingField.
    m_oRecord.fields.assign(aFields.begin(), aFields.end());
}

int CSimulationCoupling::iAddCouplingField(int iField)
{
    // The list holds bytes: 258 would silently become field 2.
    if (iField < 0 || iField > 255)
    {
        YSetError("Cannot add coupling field " + QString::number(iField) + ": fields are numbered 0 to 255.");
        return -1;
    }
    auto& aFields = m_oRecord.fields;
    // With fields {1, 4}, adding 4 returns position 1 and leaves the list alone, while adding 7
    // appends it and returns 2.
    auto it = std::find(aFields.begin(), aFields.end(), std::uint8_t(iField));
    if (it != aFields.end())
        return int(it - aFields.begin());
    aFields.push_back(std::uint8_t(iField));
    return int(aFields.size()) - 1;
}

int CSimulationCoupling::iGetCouplingField(int i) const
{
    if (i < 0 || i >= int(m_oRecord.fields.size()))
    {
        YSetError("Cannot get coupling field at " + QString::number(i) +
                  ". The requested index is larger than the number of all coupling fields specified for this "
                  "coupling.");
        return -1;
    }
    // The stored byte widens to 0..255, so a real field can't be mistaken for the -1 of a failed
    // call.
    return m_oRecord.fields[std::size_t(i)];
}

CSimulationCoordinateSystem::operator quenta::io::CoordinateSystem() const
{
    auto a = [](const TY3Vector<double>& v) { return std::array<double, 3>{v.x, v.y, v.z}; };
    return quenta::io::CoordinateSystem{a(m_avecAxes[0]), a(m_avecAxes[1]), a(m_avecAxes[2])};
}

CKinematicPoint::CKinematicPoint(const char* szId, const TY3Vector<double>& vecLocation, const char* szInterfacePath)
{
    // A null pointer becomes an empty string, because a std::string must not be built from null.
    m_oRecord.id = szId ? szId : "";
    m_oRecord.location = {vecLocation.x, vecLocation.y, vecLocation.z};
    m_oRecord.interface_path = szInterfacePath ? szInterfacePath : "";
    m_oRecord.domain.clear();
    m_oRecord.coordinate_system = quenta::io::CoordinateSystem{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    m_oRecord.constrain_method = quenta::io::PenaltyMethod{1000000.0};
    // The four optional arrays start empty too, so converting an untouched point again gives six
    // free directions with value 0.
    m_oRecord.dof_constrained.fill(false);
    m_oRecord.dof_values.fill(0.0);
}

void CKinematicPoint::SetDisplacement(double dValue, int iComponent)
{
    // A force already set on this component stays stored; the conversion decides which of the two
    // counts.
    if (bValidComponent(iComponent))
        m_aDisplacement[std::size_t(iComponent)] = dValue;
}

void CKinematicPoint::SetRotation(double dValue, int iComponent)
{
    if (bValidComponent(iComponent))
        m_aRotation[std::size_t(iComponent)] = dValue;
}

void CKinematicPoint::SetForce(double dValue, int iComponent)
{
    if (bValidComponent(iComponent))
        m_aForce[std::size_t(iComponent)] = dValue;
}

void CKinematicPoint::SetMoment(double dValue, int iComponent)
{
    if (bValidComponent(iComponent))
        m_aMoment[std::size_t(iComponent)] = dValue;
}

void CKinematicPoint::SetForce(const TY3Vector<double>& vecForce)
{
    // Sets all three components, zeros included. A zero stays below the conversion's 1e-11
    // threshold, so it raises no report beside a displacement.
    for (int i = 0; i < 3; ++i)
        m_aForce[std::size_t(i)] = vecForce[i];
}

void CKinematicPoint::SetMoment(const TY3Vector<double>& vecMoment)
{
    for (int i = 0; i < 3; ++i)
        m_aMoment[std::size_t(i)] = vecMoment[i];
}

void CKinematicPoint::SetDisplacement(const CElasticSupport& oSupport, int iComponent)
{
    // Goes into the record at once, in slots 0 to 2, which the conversion leaves untouched.
    if (bValidComponent(iComponent))
        m_oRecord.dof_elastic_constraints[std::size_t(iComponent)] =
            quenta::io::ElasticSupportDefinition{oSupport.m_dValue, oSupport.m_dStiffness};
}

void CKinematicPoint::SetRotation(const CElasticSupport& oSupport, int iComponent)
{
    // Rotations use slots 3 to 5 of the same array, so component 1 lands in slot 4.
    if (bValidComponent(iComponent))
        m_oRecord.dof_elastic_constraints[std::size_t(iComponent) + 3] =
            quenta::io::ElasticSupportDefinition{oSupport.m_dValue, oSupport.m_dStiffness};
}

void CKinematicPoint::UnsetDisplacement(int iComponent)
{
    if (!bValidComponent(iComponent))
        return;
    // Emptying the optional is what frees the direction; a stored 0.0 would hold it fixed at zero.
    m_aDisplacement[std::size_t(iComponent)].reset();
    m_aForce[std::size_t(iComponent)] = 0.0;
}

void CKinematicPoint::UnsetRotation(int iComponent)
{
    if (!bValidComponent(iComponent))
        return;
    m_aRotation[std::size_t(iComponent)].reset();
    m_aMoment[std::size_t(iComponent)] = 0.0;
}

void CKinematicPoint::SetMethod(const CPenaltyMethod& oMethod)
{
    // The record holds one method at a time, so the last SetMethod call wins.
    m_oRecord.constrain_method = quenta::io::PenaltyMethod(oMethod);
}

void CKinematicPoint::SetMethod(const CNitscheMethod& oMethod)
{
    m_oRecord.constrain_method = quenta::io::NitscheMethod{oMethod.m_dStabilization};
}

void CKinematicPoint::SetCoordinateSystem(const CSimulationCoordinateSystem& oSystem)
{
    m_oRecord.coordinate_system = oSystem;
}

CKinematicPoint::operator quenta::io::Rbe2Definition()
{
    // Each slot of dof_values has two meanings: the prescribed displacement or rotation when
    // dof_constrained is true, the load when it is false. With displacement 0.5 and force 20 on x,
    // slot 0 gets 0.5 and true, and the force is left out with a report. With the force alone it
    // gets 20 and false.
    auto convert = [this](const std::array<std::optional<double>, 3>& aFixed,
                          const std::array<std::optional<double>, 3>& aLoad, std::size_t nOffset, const char* szMessage)
    {
        // Limits the report to one per call, however many of the three directions conflict.
        bool bReported = false;
        for (std::size_t j = 0; j < 3; ++j)
        {
            if (aFixed[j])
            {
                m_oRecord.dof_values[nOffset + j] = *aFixed[j];
                m_oRecord.dof_constrained[nOffset + j] = true;
                if (aLoad[j] && std::abs(*aLoad[j]) > 1e-11 && !bReported)
                {
                    YSetError(szMessage);
                    bReported = true;
                }
            }
            else
            {
                // Free directions are written as well, so that a second conversion clears what an
                // earlier one left in the slot.
                m_oRecord.dof_values[nOffset + j] = aLoad[j] ? *aLoad[j] : 0.0;
                m_oRecord.dof_constrained[nOffset + j] = false;
            }
        }
    };
    convert(m_aDisplacement, m_aForce, 0, "Cannot apply a displacement and a force on the same id");
    convert(m_aRotation, m_aMoment, 3, "Cannot apply a rotation and a moment on the same id");
    return m_oRecord;
}
} // namespace Kv
