/*
 * Tests the pattern shapers through the shaper factory: a pattern is created by its registered
 * name, initialised from text arguments against a common target field, and then sampled at single
 * points with fEvaluate. Expected values come from closed forms, from a second pattern given other
 * arguments, or from a double-precision gradient noise written out here. Each sample passes four
 * modulation floats beside the point, and afNoModulation leaves the arguments as they were given.
 * A null pointer from the creating helper means the pattern could not be made, so the tests assert
 * on it before sampling.
 */
#include "Patterns/NoisePatterns.h"
#include "Patterns/TransformPattern.h"

#include "DensityField/DensityField.h"
#include "Framework/Shaper.h"
#include "Runtime/Environment.h"

#include "support/ErrorRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <set>
#include <utility>

using namespace Kv;

namespace
{
// The voxel size matters to the results: PeriodicSurfacesRampAndModulation derives its expected
// slope from the diagonal of CVoxelSize(10.0f), so changing the size here means changing it there
// too.
std::shared_ptr<CDensityField> poPatternTarget()
{
    return std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
}

// A pattern of the registered name initialised from (name, value) arguments; empty when
// the initialisation refuses.
std::shared_ptr<IPattern> poMakePattern(const char* szName,
                                        std::initializer_list<std::pair<const char*, QString>> aArguments)
{
    // The cast gives null both for a name the factory doesn't know and for a shaper that is not a
    // pattern. Callers can't tell these from a refused initialisation, which is why
    // InitialisationErrors also compares messages and checks the registrations.
    auto po =
        std::dynamic_pointer_cast<IPattern>(IShaper::CFactory::poCreateByName(QString::fromLatin1(szName)));
    if (!po)
        return {};
    YEnvironment oArguments;
    // Values go in as text, so the pattern's own parsing is under test as well; "x" for a
    // thickness is a legal input here.
    for (const auto& [szArgument, strValue] : aArguments)
        oArguments.AddVariable(std::make_shared<YVariable>(QString::fromLatin1(szArgument), strValue));
    return po->bInitialize(poPatternTarget(), nullptr, oArguments) ? po : nullptr;
}

const float afNoModulation[4] = {0, 0, 0, 0};

// Improved gradient noise as published (2002), written out in double precision.
double dFadeReference(double t)
{
    // The fade runs from 0 at t = 0 to 1 at t = 1 with flat ends, so neighbouring cells join
    // smoothly. At t = 0.5 it gives 0.125 * (0.5 * (3 - 15) + 10) = 0.5.
    return t * t * t * (t * (t * 6 - 15) + 10);
}
double dLerpReference(double t, double a, double b)
{
    // The weight comes first, then the two ends: t = 0.25 between 2 and 6 gives 3.
    return a + t * (b - a);
}
double dGradReference(int iHash, double x, double y, double z)
{
    // Only the low four bits choose the gradient. They pick two of the three coordinates, then bit
    // 0 sets the sign of the first and bit 1 the sign of the second. For h = 5 that is u = x and v
    // = z, giving z - x; for h = 12 it is y + x.
    const int h = iHash & 15;
    const double u = h < 8 ? x : y, v = h < 4 ? y : h == 12 || h == 14 ? x : z;
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}
double dNoiseReference(double x, double y, double z)
{
    // The table is taken from the code under test, so this reference checks the arithmetic around
    // it but not its contents. PerlinAndValueNoise checks those separately.
    const auto& p = CNoiseBase::aPermutation();
    // The cell must be taken before x, y and z are reduced to their fractions below. Floor
    // followed by the mask also wraps negative cells: -1.55 lies in cell -2, which becomes 254,
    // and its fraction is 0.45.
    const int X = int(std::floor(x)) & 255, Y = int(std::floor(y)) & 255, Z = int(std::floor(z)) & 255;
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    const double u = dFadeReference(x), v = dFadeReference(y), w = dFadeReference(z);
    // The hash is chained through x, then y, then z. A name starting with A belongs to the lower x
    // corner and B to the upper; the second letter does the same for y. With table entries up to
    // 255 the largest index is 255 + 255 + 1 = 511, so the table has to go on past its first 256
    // entries.
    const int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z, B = p[X + 1] + Y, BA = p[B] + Z,
              BB = p[B + 1] + Z;
    // Eight corner gradients are blended along x, then y, then z. An index with + 1 is the upper z
    // corner and must go with z - 1, because each gradient takes the offset from its own corner.
    return dLerpReference(
        w,
        dLerpReference(
            v, dLerpReference(u, dGradReference(p[AA], x, y, z), dGradReference(p[BA], x - 1, y, z)),
            dLerpReference(u, dGradReference(p[AB], x, y - 1, z), dGradReference(p[BB], x - 1, y - 1, z))),
        dLerpReference(v,
                       dLerpReference(u, dGradReference(p[AA + 1], x, y, z - 1),
                                      dGradReference(p[BA + 1], x - 1, y, z - 1)),
                       dLerpReference(u, dGradReference(p[AB + 1], x, y - 1, z - 1),
                                      dGradReference(p[BB + 1], x - 1, y - 1, z - 1))));
}
} // namespace

TEST(PatternShapers, InitialisationErrors)
{
    TestSupport::CErrorRecorder oErrors;
    struct SCase
    {
        const char* szName;
        std::initializer_list<std::pair<const char*, QString>> aArguments;
        bool bAccepted;
        // A null text means that only the start of the message is compared, as for WorleyNoise;
        // the text is ignored when the case is accepted.
        const char* szError;
    };
    // The rows fix where each check draws its line. A periodic surface refuses a period of 0 or
    // 1e-13 but accepts -10, while noise refuses a grid size of -1 and accepts 1e-12. A missing
    // argument gives the same message as an invalid one.
    const SCase aoCases[] = {
        {"Gyroid",
         {{"fPeriod", "0"}, {"fThickness", "1"}, {"fIsosurfaceBias", "0"}},
         false,
         "Pattern: missing or invalid value for parameter 'fPeriod'."},
        {"SchwarzP",
         {{"fPeriod", "1e-13"}, {"fThickness", "1"}, {"fIsosurfaceBias", "0"}},
         false,
         "Pattern: missing or invalid value for parameter 'fPeriod'."},
        {"SchwarzD", {{"fPeriod", "-10"}, {"fThickness", "1"}, {"fIsosurfaceBias", "0"}}, true, ""},
        {"Lidinoid",
         {{"fPeriod", "3"}, {"fThickness", "x"}, {"fIsosurfaceBias", "0"}},
         false,
         "Pattern: missing or invalid value for parameter 'fThickness'."},
        {"Gyroid",
         {{"fPeriod", "3"}, {"fThickness", "1"}},
         false,
         "Pattern: missing or invalid value for parameter 'fIsosurfaceBias'."},
        {"PerlinNoise",
         {{"fGridSize", "-1"}},
         false,
         "Noise: missing or invalid value for parameter 'fGridSize'."},
        {"ValueNoise", {{"fGridSize", "1e-12"}}, true, ""},
        {"PerlinNoise", {}, false, "Noise: missing or invalid value for parameter 'fGridSize'."},
        {"WorleyNoise",
         {{"fCellSize", "0"},
          {"fW1", "1"},
          {"fW2", "0"},
          {"fW3", "0"},
          {"bPoisson", "1"},
          {"fRandomness", "0"}},
         false,
         nullptr},
        {"WorleyNoise",
         {{"fCellSize", "1"},
          {"fW1", "1"},
          {"fW2", "0"},
          {"fW3", "0"},
          {"bPoisson", "1"},
          {"fRandomness", "2"}},
         false,
         nullptr},
        {"Transform",
         {{"vecScale", "vector(1,1,1)"}},
         false,
         "Transform: missing or invalid value for parameter 'pat'."},
        {"Transform",
         {{"pat", "pattern(NoSuchPattern, 1)"}},
         false,
         "TransformPattern: 'NoSuchPattern' is not a valid implicit type."},
    };
    for (const SCase& o : aoCases)
    {
        // Without clearing, value(0) would still return the first message of an earlier case. When
        // nothing was recorded, value(0) gives an empty string, so a refusal without a message
        // fails the comparison.
        oErrors.astrErrors.clear();
        EXPECT_EQ(o.bAccepted, bool(poMakePattern(o.szName, o.aArguments))) << o.szName;
        if (o.bAccepted)
            EXPECT_TRUE(oErrors.astrErrors.isEmpty()) << o.szName;
        else if (o.szError)
            EXPECT_EQ(QString::fromLatin1(o.szError), oErrors.astrErrors.value(0)) << o.szName;
        else
            EXPECT_TRUE(oErrors.astrErrors.value(0).startsWith("WorleyNoise")) << o.szName;
    }
    // Every pattern shaper is registered as a pattern and describes itself.
    for (const char* szName : {"Gyroid", "Lidinoid", "SchwarzP", "SchwarzD", "PerlinNoise", "ValueNoise",
                               "WorleyNoise", "Transform"})
    {
        auto po = IShaper::CFactory::poCreateByName(QString::fromLatin1(szName));
        // This has to be an assertion that stops the test, since the next lines dereference the
        // pointer.
        ASSERT_TRUE(po) << szName;
        EXPECT_EQ(SHAPER_TYPE_PATTERN, po->eType());
        EXPECT_FALSE(po->strDescription().isEmpty());
    }
}

TEST(PatternShapers, PeriodicSurfacesRampAndModulation)
{
    // With period 4 the factor k is pi / 2, so at (1, 1, 1) all three cosines are 0 and F equals
    // the bias 0. That point lies in the middle of the sheet, where the value is highest.
    const auto poP =
        poMakePattern("SchwarzP", {{"fPeriod", "4"}, {"fThickness", "0.3"}, {"fIsosurfaceBias", "0"}});
    ASSERT_TRUE(poP);
    // Mid-sheet (F = b): 0.5 + T * slope with T = t / 2 and slope = 0.5 / voxel diagonal.
    const float fSlope = 0.5f / CVoxelSize(10.0f).m_fVoxelDiagonal;
    EXPECT_NEAR(0.5f + 0.15f * fSlope, poP->fEvaluate({1, 1, 1}, afNoModulation), 1e-4f);
    // A point off the sheet: |F - b| / k from the closed form.
    const double k = 2 * M_PI / 4;
    const TY3Vector<float> p(0.3f, 0.2f, 0.9f);
    const double dF = std::cos(k * p.x) + std::cos(k * p.y) + std::cos(k * p.z);
    // Here F is about 2.0 and F / k about 1.27, well outside the half thickness of 0.15. The
    // expected value therefore falls below 0.5 and is not clamped, which shows that the ramp stays
    // linear away from the sheet.
    EXPECT_NEAR(0.5 - (std::fabs(dF) / k - 0.15) * fSlope, poP->fEvaluate(p, afNoModulation), 1e-3);

    // Modulation (0, 3, 0, 0): cells three times larger; (0, -2, 0, 0): half the size.
    const auto poG =
        poMakePattern("Gyroid", {{"fPeriod", "2"}, {"fThickness", "0.2"}, {"fIsosurfaceBias", "0.1"}});
    const auto poG3 =
        poMakePattern("Gyroid", {{"fPeriod", "6"}, {"fThickness", "0.2"}, {"fIsosurfaceBias", "0.1"}});
    const auto poGHalf =
        poMakePattern("Gyroid", {{"fPeriod", "1"}, {"fThickness", "0.2"}, {"fIsosurfaceBias", "0.1"}});
    ASSERT_TRUE(poG && poG3 && poGHalf);
    // Slot 1 scales the period: 3 turns 2 into 6, a negative value divides, so -2 turns 2 into 1,
    // and 0 leaves it alone. Slots 0 and 3 are added to thickness and bias: 0.2 + 0.1 = 0.3 and
    // 0.1 + 0.05 = 0.15, the arguments of poGThick.
    const float afTriple[4] = {0, 3, 0, 0}, afHalf[4] = {0, -2, 0, 0};
    // Thickness and bias offsets add to the arguments.
    const float afOffsets[4] = {0.1f, 0, 0, 0.05f};
    const auto poGThick =
        poMakePattern("Gyroid", {{"fPeriod", "2"}, {"fThickness", "0.3"}, {"fIsosurfaceBias", "0.15"}});
    for (const TY3Vector<float>& q :
         {TY3Vector<float>(0.1f, 0.7f, 1.3f), TY3Vector<float>(2.2f, -0.4f, 0.05f)})
    {
        EXPECT_NEAR(poG3->fEvaluate(q, afNoModulation), poG->fEvaluate(q, afTriple), 1e-4f);
        EXPECT_NEAR(poGHalf->fEvaluate(q, afNoModulation), poG->fEvaluate(q, afHalf), 1e-4f);
        EXPECT_NEAR(poGThick->fEvaluate(q, afNoModulation), poG->fEvaluate(q, afOffsets), 1e-4f);
    }
}

TEST(PatternShapers, PerlinAndValueNoise)
{
    // A set drops duplicates, so a size of 256 proves that the first 256 entries are all
    // different. Entry 256 is checked next because the noise reads beyond that block.
    std::set<int> oSeen(CNoiseBase::aPermutation().begin(), CNoiseBase::aPermutation().begin() + 256);
    EXPECT_EQ(256u, oSeen.size());
    EXPECT_EQ(151, CNoiseBase::aPermutation()[256]);
    const auto& afValues = CNoiseBase::aValues();
    EXPECT_EQ(0.756073f, afValues[0]);
    EXPECT_EQ(0.566746f, afValues[5]);
    EXPECT_EQ(0.002723f, *std::min_element(afValues.begin(), afValues.end()));
    EXPECT_EQ(0.989404f, *std::max_element(afValues.begin(), afValues.end()));

    const auto poPerlin = poMakePattern("PerlinNoise", {{"fGridSize", "2"}});
    const auto poValue = poMakePattern("ValueNoise", {{"fGridSize", "2"}});
    ASSERT_TRUE(poPerlin && poValue);
    const auto& P = CNoiseBase::aPermutation();
    for (const TY3Vector<float>& q :
         {TY3Vector<float>(0, 0, 0), TY3Vector<float>(4, -6, 10), TY3Vector<float>(-2, 2, 512)})
    {
        // These points fall on grid corners once divided by the grid size 2. The offset to the
        // corner is then 0, so its gradient adds nothing and the noise is exactly 0, mapped to (0
        // + 1) / 2 = 0.5.
        EXPECT_EQ(0.5f, poPerlin->fEvaluate(q, afNoModulation));
        // The quotients are whole numbers, so the cast loses nothing, and the mask wraps them: -6
        // / 2 = -3 becomes 253 and 512 / 2 = 256 becomes 0. Value noise on a corner must return
        // that corner's table entry unblended.
        const int X = int(q.x / 2) & 255, Y = int(q.y / 2) & 255, Z = int(q.z / 2) & 255;
        EXPECT_EQ(afValues[size_t(P[size_t(P[size_t(P[size_t(X)] + Y)] + Z)])],
                  poValue->fEvaluate(q, afNoModulation));
    }
    for (const TY3Vector<float>& q :
         {TY3Vector<float>(0.7f, 1.3f, 2.9f), TY3Vector<float>(-3.1f, 0.45f, 7.77f),
          TY3Vector<float>(100.25f, -50.5f, 0.125f)})
    {
        const double dRef = (dNoiseReference(q.x / 2.0, q.y / 2.0, q.z / 2.0) + 1) * 0.5;
        EXPECT_NEAR(dRef, poPerlin->fEvaluate(q, afNoModulation), 2e-5);
        const float v = poValue->fEvaluate(q, afNoModulation);
        // Blending between table entries can't leave their range, so the smallest and largest
        // entries checked above bound every value.
        EXPECT_GE(v, 0.002723f);
        EXPECT_LE(v, 0.989404f);
    }
}

TEST(PatternShapers, WorleyNoise)
{
    const auto poCorners = poMakePattern("WorleyNoise", {{"fCellSize", "2"},
                                                         {"fW1", "1"},
                                                         {"fW2", "0"},
                                                         {"fW3", "0"},
                                                         {"bPoisson", "0"},
                                                         {"fRandomness", "0"}});
    // With all three weights at 0 the result has to be exactly 0 wherever the feature points fall,
    // so this pattern can use a randomness of 0.5.
    const auto poZero = poMakePattern("WorleyNoise", {{"fCellSize", "2"},
                                                      {"fW1", "0"},
                                                      {"fW2", "0"},
                                                      {"fW3", "0"},
                                                      {"bPoisson", "1"},
                                                      {"fRandomness", "0.5"}});
    ASSERT_TRUE(poCorners && poZero);
    for (const TY3Vector<float>& q :
         {TY3Vector<float>(0.7f, 1.3f, 2.9f), TY3Vector<float>(5.1f, 0.45f, 7.77f),
          TY3Vector<float>(1.0f, 1.0f, 1.0f)})
    {
        // Feature points on the cell corners: the distance to the nearest lattice point.
        const double x = q.x / 2.0, y = q.y / 2.0, z = q.z / 2.0;
        // The point (1, 1, 1) scales to 0.5 on each axis, halfway between corners. Whichever way
        // round() goes, the offset is 0.5 in size and the distance is sqrt(0.75), about 0.866.
        const double dx = x - std::round(x), dy = y - std::round(y), dz = z - std::round(z);
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), poCorners->fEvaluate(q, afNoModulation), 1e-5);
        EXPECT_EQ(0.0f, poZero->fEvaluate(q, afNoModulation));
    }
    // At x = -0.5 (scaled -0.25) the cells searched are -1, 0, 1 (truncation toward zero):
    // the lattice point -1 is found, not beyond.
    EXPECT_NEAR(0.25, poCorners->fEvaluate({-0.5f, 0, 0}, afNoModulation), 1e-6);
}

TEST(PatternShapers, TransformPassesModulationAndMapsPoints)
{
    const auto poIdentity = poMakePattern("Transform", {{"pat", "pattern(Gyroid, 2, 0.2, 0)"},
                                                        {"vecScale", "vector(1,1,1)"},
                                                        {"vecEuler", "vector(0,0,0)"},
                                                        {"vecTranslation", "vector(0,0,0)"}});
    const auto poGyroid =
        poMakePattern("Gyroid", {{"fPeriod", "2"}, {"fThickness", "0.2"}, {"fIsosurfaceBias", "0"}});
    ASSERT_TRUE(poIdentity && poGyroid);
    const float afTriple[4] = {0, 3, 0, 0};
    const TY3Vector<float> q(0.3f, 1.1f, -0.4f);
    // Exact equality is intended: an identity transform must not disturb the point at all, and the
    // modulated sample below shows that the four floats reach the inner pattern unchanged.
    EXPECT_EQ(poGyroid->fEvaluate(q, afNoModulation), poIdentity->fEvaluate(q, afNoModulation));
    EXPECT_EQ(poGyroid->fEvaluate(q, afTriple), poIdentity->fEvaluate(q, afTriple));

    // Zero scale: every point goes to the translation.
    const auto poPoint = poMakePattern("Transform", {{"pat", "pattern(Gyroid, 2, 0.2, 0)"},
                                                     {"vecScale", "vector(0,0,0)"},
                                                     {"vecEuler", "vector(10,20,30)"},
                                                     {"vecTranslation", "vector(0.5,0.25,1)"}});
    ASSERT_TRUE(poPoint);
    // A zero scale removes the point before rotation, so the Euler angles have no effect and both
    // samples below must match the gyroid at the translation.
    const float fAt = poGyroid->fEvaluate({0.5f, 0.25f, 1}, afNoModulation);
    EXPECT_NEAR(fAt, poPoint->fEvaluate(q, afNoModulation), 1e-5f);
    EXPECT_NEAR(fAt, poPoint->fEvaluate({7, 8, 9}, afNoModulation), 1e-5f);

    // Scale first, then a quarter turn about Z, then the translation.
    const auto poMoved = poMakePattern("Transform", {{"pat", "pattern(Gyroid, 2, 0.2, 0)"},
                                                     {"vecScale", "vector(2,1,1)"},
                                                     {"vecEuler", "vector(0,0,90)"},
                                                     {"vecTranslation", "vector(1,0,0)"}});
    ASSERT_TRUE(poMoved);
    const auto* poTransform = dynamic_cast<CTransformPattern*>(poMoved.get());
    // The point (1, 0, 0) becomes (2, 0, 0) by scale, (0, 2, 0) by the turn and (1, 2, 0) by the
    // translation. Turning before scaling would give y = 1 instead, so the expected y of 2 pins
    // the order.
    const TY3Vector<float> r = poTransform->matTransform() * TY3Vector<float>(1, 0, 0);
    EXPECT_NEAR(1.0f, r.x, 1e-5f);
    EXPECT_NEAR(2.0f, r.y, 1e-5f);
    EXPECT_NEAR(0.0f, r.z, 1e-5f);
}
