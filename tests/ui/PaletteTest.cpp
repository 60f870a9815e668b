/*
 * Checks how text expressions become colours, from single amounts and hue ramps up to palette
 * entries that refer to each other. Expressions are stored in a palette under a name and evaluated
 * with clrParse or bParse, which also take a default colour that fills in whatever the expression
 * leaves open. The expression table and the lazy evaluation test each build a local palette, so
 * their entries cannot affect one another. The XML test instead writes to the shared palette,
 * because the colour set is read without being handed one.
 */
#include "ColorSet.h"
#include "ElementState.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <vector>

namespace
{

using TColor = TYColor<float>;

// Compares channel by channel with a tolerance of 1e-4, which absorbs float rounding and the
// six-digit decimals of the hue cases. A mismatch does not stop the test, so the remaining
// channels and table rows are still checked; szWhat tells which case failed.
void ExpectColor(const TColor& clr, const TColor& clrExpected, const char* szWhat)
{
    EXPECT_NEAR(clr.r, clrExpected.r, 1e-4) << szWhat;
    EXPECT_NEAR(clr.g, clrExpected.g, 1e-4) << szWhat;
    EXPECT_NEAR(clr.b, clrExpected.b, 1e-4) << szWhat;
    EXPECT_NEAR(clr.a, clrExpected.a, 1e-4) << szWhat;
}

// The table rows fill this by position, so the order of the fields must match the order in the
// rows.
struct SExpressionCase
{
    const char* szExpression;
    // Starting colour for expressions that name none, such as "+H120", and the source of parts
    // left out: "0.2, 0.4" keeps the blue and alpha given here.
    TColor clrDefault;
    TColor clrExpected;
    // Expected result of bParse. In rows with false, clrExpected repeats clrDefault, since
    // clrParse still has to deliver a colour.
    bool bParses;
};

} // namespace

// Expected values worked out by hand from the rules: hexadecimal pairs over 255, lightness
// as inversion and scaling, translucent parts laid over by their alpha, BT.601 luma for
// saturation and contrast. The hue cases come from the standard HSL conversion (the
// palette colour #3080ff has hue 216.81°, lightness 0.5941, saturation 1).
TEST(Palette, ExpressionTable)
{
    YColorSet::TPalette oPalette;
    // Stored as "Sky" but used as "sky" and "#SKY" in the table, so the lookup must ignore case
    // and accept a leading # before a name.
    YColorSet::SetPaletteExpression(QStringLiteral("Sky"), QStringLiteral("#3080ff"), oPalette);
    YColorSet::SetPaletteColor(QStringLiteral("paper"), TColor(0.9f, 0.9f, 0.8f, 1), oPalette);
    const TColor clrRed(1, 0, 0, 1);
    const TColor clrWhite(1, 1, 1, 1);
    const TColor clrBlack(0, 0, 0, 1);
    // The dark and light colours have lumas of about 0.13 and 0.87, clearly on either side of the
    // middle, so the contrast rows must choose white for the first and black for the second.
    const TColor clrDark(0.1f, 0.15f, 0.1f, 1);
    const TColor clrLight(0.9f, 0.85f, 0.9f, 1);
    const float f80 = 128 / 255.0f;
    // Lightness moves each channel part of the way: +L50% blends c half and half with (1 + c) / 2,
    // so 0 becomes 0.25 and 1 stays 1, while -L50% blends c with c / 2, so 1 becomes 0.75. A
    // weight after @ ends up in the alpha, unless a leading * lays the colour over the default:
    // blue at 25% over white gives 0.75, 0.75, 1. An unknown adjustment letter such as Q changes
    // nothing and still parses, but a missing amount or a trailing comma fails the whole
    // expression.
    const std::vector<SExpressionCase> aCases = {
        {"#ff0000", {0, 0, 0, 0.5f}, {1, 0, 0, 0.5f}, true},
        {"#ff000080", clrBlack, {1, 0, 0, f80}, true},
        {"#ff0000|+L50%", clrBlack, {1, 0.25f, 0.25f, 1}, true},
        {"#ff0000|-L50%", clrBlack, {0.75f, 0, 0, 1}, true},
        {"*#0000ff@25%", clrWhite, {0.75f, 0.75f, 1, 1}, true},
        {"#0000ff@25%", clrWhite, {0, 0, 1, 0.25f}, true},
        {"+H120", clrRed, {0, 1, 0, 1}, true},
        {"+H120,-H120", clrRed, clrRed, true},
        {"+H240", clrRed, {0, 0, 1, 1}, true},
        {"sky|+H180", clrBlack, {1.0f, 0.686275f, 0.188235f, 1}, true},
        {"#SKY|-H90", clrBlack, {0.188235f, 1.0f, 0.280392f, 1}, true},
        {"contrast:#000000;#ffffff", clrDark, clrWhite, true},
        {"contrast:#000000;#ffffff", clrLight, clrBlack, true},
        {"0.2, 0.4, 0.8", clrBlack, {0.2f, 0.4f, 0.8f, 1}, true},
        {"0.2, 0.4", {0, 0, 0.5f, 0.5f}, {0.2f, 0.4f, 0.5f, 0.5f}, true},
        {"mix:#ffffff;25%", clrBlack, {0.25f, 0.25f, 0.25f, 1}, true},
        {"MIX: paper ; 0.5", clrBlack, {0.45f, 0.45f, 0.4f, 1}, true},
        // Over (0.2, 0.4, 0.8, 1) with weight 128/255.
        {"0.2,0.4,0.8|#ffffff80", clrBlack, {0.2f + 0.8f * f80, 0.4f + 0.6f * f80, 0.8f + 0.2f * f80, 1}, true},
        {"#ff0000|-S100%", clrBlack, {0.299f, 0.299f, 0.299f, 1}, true},
        {"#808080|+T0", clrBlack, {f80, f80, f80, 1}, true},
        {"#ff0000|+Q5", clrBlack, clrRed, true},
        // Failing parts give the default.
        {"#ff0000|fade:1", clrDark, clrDark, false},
        {"#zz0000", clrDark, clrDark, false},
        {"mix:#ffffff", clrDark, clrDark, false},
        {"contrast:#000000", clrDark, clrDark, false},
        {"1, 0.5, x", clrDark, clrDark, false},
        {"0.1, 0.2, 0.3, 0.4, 0.5", clrDark, clrDark, false},
        {"nosuchcolour", clrDark, clrDark, false},
        {"#ff0000|+L", clrDark, clrDark, false},
        {"#ff0000|+L5,", clrDark, clrDark, false},
        {"#ff0000@lots", clrDark, clrDark, false},
    };
    for (const SExpressionCase& o : aCases)
    {
        // Reset for every row, so that a true value can only come from this call.
        bool bEvaluated = false;
        ExpectColor(YColorSet::clrParse(oPalette, QString::fromUtf8(o.szExpression), o.clrDefault, &bEvaluated),
                    o.clrExpected, o.szExpression);
        // Holds for the failing rows too: the flag says that evaluation took place, not that it
        // succeeded. Only bParse tells the two apart.
        EXPECT_TRUE(bEvaluated) << o.szExpression;
        TColor clr;
        EXPECT_EQ(o.bParses, YColorSet::bParse(oPalette, QString::fromUtf8(o.szExpression), o.clrDefault, clr))
            << o.szExpression;
    }
}

TEST(Palette, AmountsAndHueChannels)
{
    float f = 0;
    bool bPercent = false;
    EXPECT_TRUE(YColorSet::bParseAmount(QStringLiteral(" 25 % "), f, &bPercent));
    EXPECT_FLOAT_EQ(f, 0.25f);
    EXPECT_TRUE(bPercent);
    // bPercent is still true from the call before, so the check below also proves that a plain
    // number clears it.
    EXPECT_TRUE(YColorSet::bParseAmount(QStringLiteral("0.3"), f, &bPercent));
    EXPECT_FLOAT_EQ(f, 0.3f);
    EXPECT_FALSE(bPercent);
    EXPECT_FALSE(YColorSet::bParseAmount(QStringLiteral("%"), f));
    // The channel ramps up over 0..60, holds to 180, ramps down to 240; angles wrap.
    EXPECT_FLOAT_EQ(YColorSet::fHueChannel(0.2f, 0.8f, 30), 0.5f);
    EXPECT_FLOAT_EQ(YColorSet::fHueChannel(0.2f, 0.8f, 120), 0.8f);
    // Halfway down the falling ramp: 0.8 - 0.6 * 30 / 60 = 0.5.
    EXPECT_FLOAT_EQ(YColorSet::fHueChannel(0.2f, 0.8f, 210), 0.5f);
    EXPECT_FLOAT_EQ(YColorSet::fHueChannel(0.2f, 0.8f, 300), 0.2f);
    // -330 wraps to 30, which lies halfway up the rising ramp: 0.2 + 0.6 * 30 / 60 = 0.5.
    EXPECT_FLOAT_EQ(YColorSet::fHueChannel(0.2f, 0.8f, -330), 0.5f);
}

// An entry evaluates lazily and again after a colour it mentions changed, also through
// another entry; one that mentions itself meets its own last colour and ends.
TEST(Palette, LazyEvaluationAndSelfReference)
{
    YColorSet::TPalette oPalette;
    const TColor clrBlack(0, 0, 0, 1);
    YColorSet::SetPaletteExpression(QStringLiteral("base"), QStringLiteral("#ff0000"), oPalette);
    YColorSet::SetPaletteExpression(QStringLiteral("Lighter"), QStringLiteral("Base|+L50%"), oPalette);
    // Builds the chain outline, lighter, base, so that outline depends on base only indirectly.
    YColorSet::SetPaletteExpression(QStringLiteral("outline"), QStringLiteral("lighter|-L50%"), oPalette);
    ExpectColor(YColorSet::clrParse(oPalette, QStringLiteral("lighter"), clrBlack), {1, 0.25f, 0.25f, 1}, "lighter");
    EXPECT_TRUE(oPalette[QStringLiteral("lighter")].bEvaluated);
    ExpectColor(YColorSet::clrParse(oPalette, QStringLiteral("outline"), clrBlack), {0.75f, 0.1875f, 0.1875f, 1},
                "outline");

    // The change must reach both dependents. With base blue, lighter becomes 0.25, 0.25, 1, and
    // outline takes 0.75 of each channel: 0.1875, 0.1875, 0.75.
    YColorSet::SetPaletteColor(QStringLiteral("BASE"), TColor(0, 0, 1, 1), oPalette);
    EXPECT_FALSE(oPalette[QStringLiteral("lighter")].bEvaluated);
    EXPECT_FALSE(oPalette[QStringLiteral("outline")].bEvaluated);
    ExpectColor(YColorSet::clrParse(oPalette, QStringLiteral("outline"), clrBlack), {0.1875f, 0.1875f, 0.75f, 1},
                "outline after the change");

    YColorSet::SetPaletteExpression(QStringLiteral("loop"), QStringLiteral("loop|+L50%"), oPalette);
    ExpectColor(YColorSet::clrParse(oPalette, QStringLiteral("loop"), clrBlack), {0.25f, 0.25f, 0.25f, 1}, "loop");
    // Setting the same text again forces a new evaluation but keeps the entry's last colour, so
    // the result builds on 0.25: 0.25 + 0.75 * 0.25 = 0.4375. Starting over from black would give
    // 0.25 again.
    YColorSet::SetPaletteExpression(QStringLiteral("loop"), QStringLiteral("loop|+L50%"), oPalette);
    ExpectColor(YColorSet::clrParse(oPalette, QStringLiteral("loop"), clrBlack), {0.4375f, 0.4375f, 0.4375f, 1},
                "loop again");
    // Two entries naming each other end as well.
    YColorSet::SetPaletteExpression(QStringLiteral("ping"), QStringLiteral("pong|+L10%"), oPalette);
    YColorSet::SetPaletteExpression(QStringLiteral("pong"), QStringLiteral("ping|-L10%"), oPalette);
    TColor clr;
    // What counts here is that the call returns and reports success; the colour itself is not
    // compared.
    EXPECT_TRUE(YColorSet::bParse(oPalette, QStringLiteral("ping"), clrBlack, clr));
}

// A colour set from UI XML: states and default read against the global palette; a state
// without entry falls back to the default, a set without either to transparent.
TEST(Palette, ColorSetFromXml)
{
    // Without a palette argument the entry goes into the shared palette and is not removed
    // afterwards, so its name should not clash with one used elsewhere.
    YColorSet::SetPaletteExpression(QStringLiteral("colorsettestink"), QStringLiteral("#204060"));
    QXmlStreamReader oReader(QStringLiteral("<ColorSet name='Text' default='colorsettestink' hover='colorsettestink|+L50%' "
                                            "feedbackError='#ff0000'><ignored/></ColorSet><ColorSet default='#fff'/>"));
    oReader.readNextStartElement();
    const auto poSet = YColorSet::poFromXml(oReader);
    ASSERT_TRUE(poSet);
    EXPECT_EQ(poSet->strName(), QStringLiteral("Text"));
    const float f20 = 0x20 / 255.0f, f40 = 0x40 / 255.0f, f60 = 0x60 / 255.0f;
    // The XML has no attribute for the normal state, so this reads the default entry.
    ExpectColor(poSet->clrGet(eStateNormal), {f20, f40, f60, 1}, "normal");
    // The +L50% blend written out per channel: for red, 0x20 / 255 is about 0.1255 and becomes
    // about 0.3441.
    ExpectColor(poSet->clrGet(eStateHover), {(1 + f20) / 2 * 0.5f + f20 * 0.5f, (1 + f40) / 2 * 0.5f + f40 * 0.5f,
                                             (1 + f60) / 2 * 0.5f + f60 * 0.5f, 1},
                "hover");
    ExpectColor(poSet->clrGet(eStateFeedbackError), {1, 0, 0, 1}, "error");
    oReader.readNextStartElement();
    EXPECT_EQ(oReader.name(), QLatin1String("ColorSet"));
    EXPECT_FALSE(YColorSet::poFromXml(oReader));
    EXPECT_EQ(YColorSet().clrGet(eStateHover), TColor::clrTransparent());
}
