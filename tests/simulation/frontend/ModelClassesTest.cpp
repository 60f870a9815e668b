/*
 * Checks the front end's model classes against the solver records they fill: defaults,
 * discretization, solver, domains, conditions, couplings, kinematic points and paired models. Most
 * checks follow one pattern: a setter or getter is called with a bad argument inside astrErrorsOf,
 * the recorded text is compared, and the object is then read to see that its earlier state
 * survived. Adding methods return the index of the entry, which the matching getters take. Getters
 * that are out of range report an error and hand back a default object, so callers must not take a
 * returned object as proof of success.
 */
#include "Runtime/Error.h"
#include "Simulation/SimulationModel.h"
#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Kv;
using quenta::io::AnalysisType;
using quenta::io::Field;

namespace
{
// Records the errors reported while fn runs and returns them in order; an empty list means that fn
// reported none.
QStringList astrErrorsOf(const std::function<void()>& fn)
{
    TestSupport::CErrorRecorder oErrors;
    fn();
    return oErrors.astrErrors;
}
} // namespace

TEST(SimulationModel, NewModelDefaults)
{
    CSimulationModel oModel;
    const quenta::io::Model& o = oModel.oRecord();
    // The type starts invalid instead of undefined.
    EXPECT_EQ(oModel.eGetAnalysisType(), AnalysisType::INVALID);
    // A new model already has one unnamed entry without fields, and this is the entry that
    // AddPostProcessingField fills in a later test.
    ASSERT_EQ(o.postprocessing_entities.size(), 1u);
    EXPECT_TRUE(o.postprocessing_entities[0].name.empty());
    EXPECT_TRUE(o.postprocessing_entities[0].fields.empty());
    EXPECT_EQ(o.postprocessing_entities[0].definition.index(), 0u);
    EXPECT_TRUE(o.domains.empty() && o.boundary_conditions.empty() && o.couplings.empty() && o.rbe2.empty());
    EXPECT_FALSE(o.gravity || o.source_term || o.inertia_relief);
    // These are the record's own defaults. They differ from those of CSimulationDiscretization
    // (alpha 1e-9, 4 voxels per direction), which come in only through SetDiscretization.
    EXPECT_EQ(o.discretization.alpha, 0.0);
    EXPECT_EQ(o.discretization.n_voxels, (std::array<std::uint64_t, 3>{2, 2, 2}));
    // Gravity that was never set reads as a zero vector, without an error, although the record
    // holds none.
    EXPECT_TRUE(astrErrorsOf([&] { EXPECT_EQ(oModel.vecGetGravity(), TY3Vector<double>(0, 0, 0)); }).isEmpty());
}

TEST(SimulationModel, AnalysisTypes)
{
    struct SCase
    {
        int iType;
        bool bAccepted;
    };
    // Type 1 lies between accepted values and is still refused, so a plain range check from 0 to 4
    // would not be enough. The values -1 and 5 lie just outside.
    for (const SCase& o : {SCase{0, true}, SCase{1, false}, SCase{2, true}, SCase{3, true}, SCase{4, true},
                           SCase{-1, false}, SCase{5, false}})
    {
        CSimulationModel oModel;
        // Starting from a valid type lets a refused change show up as THERMAL left in place, not
        // as INVALID.
        oModel.setAnalysisType(AnalysisType::THERMAL);
        const QStringList astr = astrErrorsOf([&] { oModel.setAnalysisType(AnalysisType(o.iType)); });
        EXPECT_EQ(oModel.eGetAnalysisType(), o.bAccepted ? AnalysisType(o.iType) : AnalysisType::THERMAL) << o.iType;
        EXPECT_EQ(astr, o.bAccepted ? QStringList() : QStringList{"Error: this analysis type is not allowed."});
    }
}

TEST(SimulationModel, DiscretizationAndSolver)
{
    CSimulationModel oModel;
    oModel.SetDiscretization(CSimulationDiscretization());
    EXPECT_EQ(oModel.oRecord().discretization.alpha, 1e-9);
    EXPECT_EQ(oModel.oRecord().discretization.n_voxels, (std::array<std::uint64_t, 3>{4, 4, 4}));
    EXPECT_EQ(oModel.oRecord().discretization.p, 1u);
    EXPECT_FALSE(oModel.oRecord().discretization.n_elements);

    CSimulationDiscretization oDisc;
    struct SCase
    {
        TY3IntVector<int> vec;
        const char* szError;
    };
    EXPECT_EQ(astrErrorsOf([&] { oDisc.SetNumberOfElements({10, -1, 5}); }),
              QStringList{"The number of elements should be non-negative"});
    // One bad component refuses the whole vector: the valid 10 and 5 are not taken over either.
    EXPECT_EQ(oDisc.vecGetNumberOfElements(), TY3IntVector<int>(0, 0, 0));
    // Gives the object values other than its defaults, so the refused calls below can be seen to
    // leave them alone.
    oDisc.SetNumberOfElements({10, 2, 5});
    // Zero and negative counts are refused with different texts, so the case must match the reason
    // and not just the failure.
    for (const SCase& o : {SCase{{0, 1, 1}, "The number of elements should be positive"},
                           SCase{{-3, 1, 1}, "The number of elements should be non-negative"}})
        EXPECT_EQ(astrErrorsOf([&] { oDisc.SetNumberOfElements(o.vec); }), QStringList{o.szError});
    EXPECT_EQ(oDisc.vecGetNumberOfElements(), TY3IntVector<int>(10, 2, 5));
    for (TY3IntVector<int> vec : {TY3IntVector<int>(0, 4, 4), TY3IntVector<int>(4, -1, 4)})
        EXPECT_EQ(astrErrorsOf([&] { oDisc.SetNumberOfVoxelsPerElement(vec); }).size(), 1);
    // Both refused vectors leave the default of 4 in each direction.
    EXPECT_EQ(oDisc.vecGetNumberOfVoxelsPerElement(), TY3IntVector<int>(4, 4, 4));
    oDisc.SetNumberOfVoxelsPerElement({1, 2, 3});
    EXPECT_EQ(oDisc.vecGetNumberOfVoxelsPerElement(), TY3IntVector<int>(1, 2, 3));

    CSimulationSolver oSolver;
    EXPECT_EQ(astrErrorsOf([&] { oSolver.SetConjugateGradient(1e-8, -1); }).size(), 1);
    // A negative iteration count leaves the solver at its first alternative; the valid call below
    // moves it to the second, the conjugate gradient.
    EXPECT_EQ(oSolver.oRecord().method.index(), 0u);
    oSolver.SetConjugateGradient(1e-8, 300);
    const auto& o = std::get<quenta::io::DCGSolver>(oSolver.oRecord().method);
    EXPECT_EQ(o.max_iterations, 300u);
    EXPECT_EQ(o.tolerance, 1e-8);
    oModel.SetSolver(oSolver);
    EXPECT_EQ(oModel.oRecord().solver.method.index(), 1u);
}

TEST(SimulationModel, PostprocessingFieldsAndEntities)
{
    CSimulationModel oModel;
    oModel.AddPostProcessingField(Field::DISPLACEMENT);
    // Fields are kept as given, duplicates included, unlike the coupling fields tested further
    // down.
    oModel.AddPostProcessingField(Field::DISPLACEMENT);
    EXPECT_EQ(oModel.oRecord().postprocessing_entities[0].fields,
              (std::vector<Field>{Field::DISPLACEMENT, Field::DISPLACEMENT}));
    // Changes the definition of the existing entry and adds no second one, as the size checked at
    // the end shows.
    oModel.SetPostprocessingGeometry("surface.stl");
    EXPECT_EQ(std::get<quenta::io::GeometryPathPostprocessing>(oModel.oRecord().postprocessing_entities[0].definition)
                  .path,
              "surface.stl");
    // Empties the list of fields only; the entry that held them stays.
    oModel.ClearPostProcessingFields();
    EXPECT_TRUE(oModel.oRecord().postprocessing_entities[0].fields.empty());
    EXPECT_EQ(oModel.oRecord().postprocessing_entities.size(), 1u);
}

TEST(SimulationModel, DomainsAndIndexMessages)
{
    CSimulationModel oModel;
    // With no domain at all the message is a different one from that for an index out of range.
    EXPECT_EQ(astrErrorsOf([&] { oModel.oGetSimulationDomain(); }),
              QStringList{"An error occurred oGetSimulationDomain: there is no domain defined yet."});
    CSimulationDomain oDomain;
    oDomain.SetGeometryPath("a.stl");
    EXPECT_EQ(oModel.iAddSimulationDomain(oDomain), 0);
    // The same object is changed and added again; the return values 0 and 1 are the positions of
    // the two entries.
    oDomain.SetGeometryPath("b.stl");
    EXPECT_EQ(oModel.iAddSimulationDomain(oDomain), 1);
    EXPECT_EQ(oModel.oGetSimulationDomain(1).strGetDomainId(), "b.stl");
    const QString strMessage = "An error occurred in oGetSimulationDomain:the requested domain with index %1 is out "
                               "of bounds (the total number of specified domains is 2)";
    // With two domains both an index that is too large and a negative one are refused with the
    // same text, and the returned domain has an empty id.
    for (int i : {3, -1})
    {
        CSimulationDomain oEmpty;
        EXPECT_EQ(astrErrorsOf([&] { oEmpty = oModel.oGetSimulationDomain(i); }), QStringList{strMessage.arg(i)});
        EXPECT_EQ(oEmpty.strGetDomainId(), "");
    }
    oModel.iAddSimulationDomain(oDomain);
    // Replaces the whole list: three domains have been added by now, and one is left.
    oModel.SetSimulationDomain(oDomain);
    EXPECT_EQ(oModel.nGetNumberOfDomains(), 1);

    const QString strCoupling = "Cannot get coupling at %1. The requested index is larger than the number of all "
                                "couplings specified for this model.";
    // A negative index gives the text about an index that is too large, so the lower end is
    // checked as well.
    EXPECT_EQ(astrErrorsOf([&] { oModel.oGetCoupling(-1); }), QStringList{strCoupling.arg(-1)});
    CSimulationCoupling oCoupling;
    oCoupling.SetDomains("a.stl", "b.stl");
    EXPECT_EQ(oModel.iAddCoupling(oCoupling), 0);
    EXPECT_EQ(oModel.oGetCoupling(0).strGetSecondDomain(), "b.stl");
    EXPECT_EQ(astrErrorsOf([&] { oModel.oGetCoupling(1); }), QStringList{strCoupling.arg(1)});

    // Out of range a condition getter reports like the others.
    CSimulationBoundaryCondition oCondition;
    EXPECT_EQ(astrErrorsOf([&] { oCondition = oModel.oGetBoundaryCondition(0); }).size(), 1);
    // The failed getter handed back a default condition, which is a fixed displacement.
    EXPECT_EQ(oCondition.eGetType(), quenta::io::BoundaryConditionType::FIXED_DISPLACEMENT);
    oCondition.SetTotalForce(3.0);
    EXPECT_EQ(oModel.iAddBoundaryCondition(oCondition), 0);
    EXPECT_EQ(oModel.oGetBoundaryCondition(0).eGetType(), quenta::io::BoundaryConditionType::TOTAL_FORCE);
}

TEST(SimulationModel, GravityAndInertiaRelief)
{
    CSimulationModel oModel;
    oModel.SetGravity({0, 0, -9.81});
    EXPECT_EQ(oModel.vecGetGravity(), TY3Vector<double>(0, 0, -9.81));
    oModel.SetInertiaRelief(true);
    EXPECT_TRUE(oModel.oRecord().inertia_relief);
    oModel.SetInertiaRelief(false);
    // Switching it off must leave the member testing false, as it does in a new model.
    EXPECT_FALSE(oModel.oRecord().inertia_relief);
}

TEST(SimulationModel, KinematicPointConversion)
{
    // Covers the three translations. One value per direction stands for either a displacement or a
    // force, and the flag says which: true for a displacement, false for a force or a free
    // direction.
    struct SCase
    {
        const char* szName;
        std::function<void(CKinematicPoint&)> fnSet;
        bool bConstrainedX, bConstrainedY, bConstrainedZ;
        std::array<double, 3> adValues;
        int nErrors;
    };
    // If a direction has both, the displacement wins and one error is reported; a force as small
    // as 1e-12 counts as none. A force alone stays unconstrained with its value, here 5 in y.
    // Unsetting clears the flag and the value, and each component outside 0 to 2 gives an error of
    // its own.
    const std::vector<SCase> aCases{
        {"fresh", [](CKinematicPoint&) {}, false, false, false, {0, 0, 0}, 0},
        {"z displacement", [](CKinematicPoint& o) { o.SetDisplacement(0.1, 2); }, false, false, true, {0, 0, 0.1}, 0},
        {"displacement and force",
         [](CKinematicPoint& o)
         {
             o.SetDisplacement(0.1, 0);
             o.SetForce(5.0, 0);
         },
         true, false, false, {0.1, 0, 0}, 1},
        {"displacement and tiny force",
         [](CKinematicPoint& o)
         {
             o.SetDisplacement(0.1, 0);
             o.SetForce(1e-12, 0);
         },
         true, false, false, {0.1, 0, 0}, 0},
        {"force only", [](CKinematicPoint& o) { o.SetForce(5.0, 1); }, false, false, false, {0, 5.0, 0}, 0},
        // Unsetting frees the direction.
        {"unset",
         [](CKinematicPoint& o)
         {
             o.SetDisplacement(0.1, 0);
             o.UnsetDisplacement(0);
         },
         false, false, false, {0, 0, 0}, 0},
        {"bad components",
         [](CKinematicPoint& o)
         {
             o.SetRotation(1.0, 3);
             o.SetForce(1.0, -1);
         },
         false, false, false, {0, 0, 0}, 2},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szName);
        CKinematicPoint oPoint("tip", {1, 2, 3}, "tip.stl");
        CSimulationModel oModel;
        const QStringList astr = astrErrorsOf(
            [&]
            {
                // The setters and the conversion run under one recorder because either can report:
                // bad components fail in a setter, while a conflict is counted here wherever it is
                // found.
                o.fnSet(oPoint);
                EXPECT_EQ(oModel.iAddKinematicPoint(oPoint), 0);
            });
        EXPECT_EQ(astr.size(), o.nErrors) << astr.join("; ").toStdString();
        const quenta::io::Rbe2Definition& r = oModel.oRecord().rbe2.at(0);
        EXPECT_EQ((std::array<bool, 3>{r.dof_constrained[0], r.dof_constrained[1], r.dof_constrained[2]}),
                  (std::array<bool, 3>{o.bConstrainedX, o.bConstrainedY, o.bConstrainedZ}));
        EXPECT_EQ((std::array<double, 3>{r.dof_values[0], r.dof_values[1], r.dof_values[2]}), o.adValues);
        // Entries 3 to 5 are the rotations. The one rotation in the table has a bad component, so
        // they must stay free in all cases.
        EXPECT_FALSE(r.dof_constrained[3] || r.dof_constrained[4] || r.dof_constrained[5]);
        EXPECT_EQ(std::get<quenta::io::PenaltyMethod>(r.constrain_method).penalty, 1000000.0);
        EXPECT_EQ(r.coordinate_system.axis_0, (std::array<double, 3>{1, 0, 0}));
        EXPECT_EQ(r.coordinate_system.axis_2, (std::array<double, 3>{0, 0, 1}));
        EXPECT_EQ(r.id, "tip");
        // Adding the same point again gives a second entry; the id does not have to be unique.
        EXPECT_EQ(oModel.iAddKinematicPoint(oPoint), 1);
    }
    // Builds the record directly, without a model. Both conflicts are reported, the translation
    // first, so the first one does not end the conversion.
    const QStringList astr = astrErrorsOf(
        [&]
        {
            CKinematicPoint oPoint("p", {0, 0, 0}, "");
            oPoint.SetDisplacement(0.1, 0);
            oPoint.SetForce(5.0, 0);
            oPoint.SetRotation(0.2, 1);
            oPoint.SetMoment(1.0, 1);
            (void)quenta::io::Rbe2Definition(oPoint);
        });
    EXPECT_EQ(astr, (QStringList{"Cannot apply a displacement and a force on the same id",
                                 "Cannot apply a rotation and a moment on the same id"}));
}

TEST(SimulationModel, CouplingFields)
{
    CSimulationCoupling oCoupling;
    // A failed getter returns -1, which cannot be mistaken for a stored field.
    EXPECT_EQ(astrErrorsOf([&] { EXPECT_EQ(oCoupling.iGetCouplingField(0), -1); }),
              QStringList{"Cannot get coupling field at 0. The requested index is larger than the number of all "
                          "coupling fields specified for this coupling."});
    EXPECT_EQ(oCoupling.iAddCouplingField(2), 0);
    // A field that is already present is not added again; the index of the existing entry comes
    // back.
    EXPECT_EQ(oCoupling.iAddCouplingField(2), 0);
    EXPECT_EQ(oCoupling.iAddCouplingField(0), 1);
    EXPECT_EQ(oCoupling.iGetNumberOfCouplingFields(), 2);
    // A field that does not fit a byte is refused instead of becoming another one.
    EXPECT_EQ(astrErrorsOf([&] { EXPECT_EQ(oCoupling.iAddCouplingField(258), -1); }).size(), 1);
    // Cut down to a byte, 258 would be 2, which is already in the list. The count alone would not
    // show that, so the -1 above matters.
    EXPECT_EQ(oCoupling.iGetNumberOfCouplingFields(), 2);
    oCoupling.SetDomains("a", "b");
    oCoupling.SetCouplingSurface("s.stl");
    // Clears the fields but keeps the two domains and the surface.
    oCoupling.ResetDefaultCoupling();
    EXPECT_EQ(oCoupling.iGetNumberOfCouplingFields(), 0);
    EXPECT_EQ(oCoupling.strGetFirstDomain(), "a");
    EXPECT_EQ(oCoupling.strGetCouplingSurface(), "s.stl");
}

TEST(SimulationModel, Multiphysics)
{
    CSimulationModel oElectric, oMagnetic;
    oElectric.setAnalysisType(AnalysisType::ELECTRICAL);
    // A thermal model is wrong in either position, so both messages can be reached before the type
    // is corrected below.
    oMagnetic.setAnalysisType(AnalysisType::THERMAL);
    CSimulationMultiphysicsModel oPair;
    // Both arguments have the wrong type here, yet only the first is reported, so the check stops
    // there.
    EXPECT_EQ(astrErrorsOf([&] { oPair.SetMagnetostatics(oMagnetic, oElectric); }),
              QStringList{"Cannot create electromagnetic simulation: the first argument needs to be an electric model"});
    EXPECT_EQ(astrErrorsOf([&] { oPair.SetMagnetostatics(oElectric, oMagnetic); }),
              QStringList{"Cannot create electromagnetic simulation: the second argument needs to be magnetic model"});
    const auto& oDefault = std::get<quenta::io::ElectroMagnetoStatics>(oPair.oRecord().problem);
    // Neither refused call stored a model. The record's own default type is LINEAR_ELASTIC, unlike
    // a new CSimulationModel, which starts as INVALID.
    EXPECT_EQ(oDefault.steady_currents_model.type, AnalysisType::LINEAR_ELASTIC);
    oMagnetic.setAnalysisType(AnalysisType::MAGNETO_STATIC);
    oPair.SetMagnetostatics(oElectric, oMagnetic);
    const auto& oSet = std::get<quenta::io::ElectroMagnetoStatics>(oPair.oRecord().problem);
    // The first argument goes to the steady currents and the second to the magnetostatic part; the
    // types show that they were not swapped.
    EXPECT_EQ(oSet.steady_currents_model.type, AnalysisType::ELECTRICAL);
    EXPECT_EQ(oSet.magnetostatic_model.type, AnalysisType::MAGNETO_STATIC);
}
