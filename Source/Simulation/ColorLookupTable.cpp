/*
 * Builds colour tables by walking a fixed scale of 256 control colours in even steps and blending
 * the two neighbours of each position. A table is meant to be indexed with the result of
 * find_interval for the same number of colours, which runs from 0 to n-1. Apart from the constant
 * scale there is no shared state, so each call computes its table afresh. Errors of the mapping
 * templates in the header are logged and thrown here, while a bad table size is thrown directly
 * without a log entry.
 */
#include "Simulation/ColorLookupTable.h"

#include "Runtime/LogFile.h"

#include <stdexcept>

namespace Kv::Simulation
{
namespace
{
// The control colours of the scale (red, green, blue), sampled by the tables.
constexpr float s_aControl[256][3] = {
    {5.f, 97.f, 255.f}, {5.f, 99.f, 253.f}, {5.f, 101.f, 252.f}, {5.f, 103.f, 251.f},
    {5.f, 104.f, 250.f}, {5.f, 106.f, 248.f}, {5.f, 108.f, 247.f}, {5.f, 110.f, 246.f},
    {5.f, 112.f, 245.f}, {5.f, 113.f, 244.f}, {5.f, 115.f, 242.f}, {5.f, 117.f, 241.f},
    {5.f, 119.f, 240.f}, {5.f, 121.f, 239.f}, {5.f, 122.f, 237.f}, {5.f, 124.f, 236.f},
    {5.f, 126.f, 235.f}, {5.f, 128.f, 234.f}, {5.f, 130.f, 233.f}, {5.f, 131.f, 231.f},
    {5.f, 133.f, 229.f}, {5.f, 134.f, 228.f}, {5.f, 136.f, 226.f}, {5.f, 137.f, 225.f},
    {5.f, 139.f, 223.f}, {5.f, 140.f, 221.f}, {5.f, 142.f, 220.f}, {5.f, 143.f, 218.f},
    {5.f, 145.f, 217.f}, {5.f, 146.f, 215.f}, {5.f, 148.f, 213.f}, {5.f, 150.f, 212.f},
    {5.f, 151.f, 210.f}, {5.f, 153.f, 208.f}, {5.f, 154.f, 207.f}, {5.f, 156.f, 205.f},
    {5.f, 157.f, 204.f}, {5.f, 159.f, 202.f}, {5.f, 160.f, 200.f}, {5.f, 161.f, 198.f},
    {5.f, 163.f, 196.f}, {5.f, 164.f, 194.f}, {5.f, 166.f, 192.f}, {5.f, 167.f, 190.f},
    {5.f, 169.f, 188.f}, {5.f, 170.f, 186.f}, {5.f, 171.f, 184.f}, {5.f, 173.f, 182.f},
    {5.f, 174.f, 181.f}, {5.f, 176.f, 179.f}, {5.f, 177.f, 177.f}, {5.f, 178.f, 175.f},
    {5.f, 180.f, 173.f}, {5.f, 181.f, 171.f}, {5.f, 183.f, 169.f}, {5.f, 184.f, 167.f},
    {5.f, 186.f, 165.f}, {5.f, 187.f, 162.f}, {5.f, 189.f, 160.f}, {5.f, 190.f, 158.f},
    {5.f, 192.f, 156.f}, {5.f, 193.f, 153.f}, {5.f, 195.f, 151.f}, {5.f, 197.f, 149.f},
    {5.f, 198.f, 147.f}, {5.f, 200.f, 144.f}, {5.f, 201.f, 142.f}, {5.f, 203.f, 140.f},
    {5.f, 204.f, 138.f}, {5.f, 206.f, 135.f}, {5.f, 207.f, 133.f}, {5.f, 209.f, 131.f},
    {5.f, 211.f, 129.f}, {5.f, 212.f, 126.f}, {5.f, 214.f, 123.f}, {5.f, 215.f, 120.f},
    {5.f, 216.f, 118.f}, {5.f, 218.f, 115.f}, {5.f, 219.f, 112.f}, {5.f, 221.f, 109.f},
    {6.f, 222.f, 106.f}, {6.f, 223.f, 103.f}, {6.f, 225.f, 101.f}, {6.f, 226.f, 98.f},
    {6.f, 228.f, 95.f}, {6.f, 229.f, 92.f}, {6.f, 230.f, 89.f}, {5.f, 232.f, 86.f},
    {5.f, 233.f, 83.f}, {5.f, 235.f, 81.f}, {4.f, 236.f, 78.f}, {4.f, 237.f, 75.f},
    {14.f, 238.f, 69.f}, {25.f, 239.f, 63.f}, {36.f, 240.f, 58.f}, {47.f, 241.f, 52.f},
    {58.f, 242.f, 46.f}, {68.f, 243.f, 40.f}, {78.f, 243.f, 38.f}, {87.f, 244.f, 36.f},
    {96.f, 244.f, 34.f}, {105.f, 244.f, 32.f}, {115.f, 245.f, 31.f}, {124.f, 245.f, 29.f},
    {131.f, 246.f, 26.f}, {137.f, 246.f, 24.f}, {143.f, 247.f, 21.f}, {150.f, 248.f, 18.f},
    {156.f, 248.f, 15.f}, {162.f, 249.f, 13.f}, {168.f, 249.f, 12.f}, {173.f, 250.f, 11.f},
    {178.f, 250.f, 11.f}, {183.f, 250.f, 10.f}, {188.f, 251.f, 10.f}, {193.f, 251.f, 9.f},
    {198.f, 251.f, 8.f}, {203.f, 252.f, 8.f}, {208.f, 252.f, 7.f}, {213.f, 252.f, 7.f},
    {218.f, 253.f, 6.f}, {222.f, 253.f, 6.f}, {227.f, 253.f, 5.f}, {232.f, 253.f, 5.f},
    {237.f, 254.f, 5.f}, {242.f, 254.f, 4.f}, {247.f, 254.f, 4.f}, {252.f, 255.f, 4.f},
    {255.f, 254.f, 5.f}, {255.f, 252.f, 8.f}, {255.f, 250.f, 10.f}, {255.f, 248.f, 13.f},
    {255.f, 246.f, 16.f}, {255.f, 245.f, 19.f}, {255.f, 243.f, 21.f}, {255.f, 241.f, 24.f},
    {255.f, 239.f, 27.f}, {255.f, 237.f, 30.f}, {255.f, 235.f, 33.f}, {255.f, 233.f, 36.f},
    {255.f, 232.f, 39.f}, {255.f, 230.f, 42.f}, {255.f, 228.f, 45.f}, {255.f, 226.f, 48.f},
    {255.f, 224.f, 50.f}, {255.f, 222.f, 53.f}, {255.f, 220.f, 55.f}, {255.f, 218.f, 55.f},
    {255.f, 216.f, 55.f}, {255.f, 214.f, 55.f}, {255.f, 212.f, 55.f}, {255.f, 210.f, 55.f},
    {255.f, 208.f, 55.f}, {255.f, 206.f, 55.f}, {255.f, 204.f, 55.f}, {255.f, 202.f, 55.f},
    {255.f, 200.f, 55.f}, {255.f, 198.f, 55.f}, {255.f, 196.f, 55.f}, {255.f, 194.f, 55.f},
    {255.f, 192.f, 55.f}, {255.f, 190.f, 55.f}, {255.f, 188.f, 55.f}, {255.f, 186.f, 55.f},
    {255.f, 184.f, 55.f}, {255.f, 182.f, 55.f}, {255.f, 180.f, 55.f}, {255.f, 178.f, 55.f},
    {255.f, 176.f, 55.f}, {255.f, 174.f, 55.f}, {255.f, 172.f, 55.f}, {255.f, 170.f, 55.f},
    {255.f, 168.f, 55.f}, {255.f, 166.f, 55.f}, {255.f, 164.f, 55.f}, {255.f, 162.f, 55.f},
    {255.f, 160.f, 55.f}, {255.f, 158.f, 55.f}, {255.f, 156.f, 55.f}, {255.f, 154.f, 55.f},
    {255.f, 152.f, 55.f}, {255.f, 150.f, 55.f}, {255.f, 147.f, 55.f}, {255.f, 145.f, 55.f},
    {255.f, 143.f, 55.f}, {255.f, 140.f, 55.f}, {255.f, 138.f, 55.f}, {255.f, 136.f, 55.f},
    {255.f, 133.f, 55.f}, {255.f, 131.f, 55.f}, {255.f, 129.f, 55.f}, {255.f, 126.f, 55.f},
    {255.f, 124.f, 55.f}, {255.f, 122.f, 55.f}, {255.f, 119.f, 55.f}, {255.f, 117.f, 55.f},
    {255.f, 114.f, 55.f}, {255.f, 112.f, 55.f}, {255.f, 110.f, 55.f}, {255.f, 107.f, 55.f},
    {255.f, 105.f, 55.f}, {255.f, 102.f, 55.f}, {255.f, 99.f, 55.f}, {254.f, 96.f, 55.f},
    {254.f, 92.f, 54.f}, {254.f, 89.f, 54.f}, {254.f, 86.f, 54.f}, {253.f, 83.f, 53.f},
    {253.f, 80.f, 52.f}, {253.f, 77.f, 52.f}, {252.f, 74.f, 51.f}, {252.f, 71.f, 50.f},
    {252.f, 68.f, 49.f}, {252.f, 64.f, 49.f}, {252.f, 59.f, 50.f}, {252.f, 54.f, 51.f},
    {252.f, 50.f, 52.f}, {252.f, 45.f, 52.f}, {253.f, 40.f, 53.f}, {252.f, 37.f, 55.f},
    {250.f, 36.f, 56.f}, {249.f, 35.f, 58.f}, {247.f, 33.f, 60.f}, {245.f, 32.f, 62.f},
    {243.f, 31.f, 63.f}, {242.f, 29.f, 65.f}, {240.f, 28.f, 67.f}, {238.f, 26.f, 68.f},
    {236.f, 24.f, 70.f}, {234.f, 23.f, 72.f}, {232.f, 21.f, 73.f}, {230.f, 20.f, 75.f},
    {228.f, 18.f, 77.f}, {226.f, 16.f, 78.f}, {224.f, 15.f, 80.f}, {222.f, 13.f, 81.f},
    {220.f, 11.f, 83.f}, {218.f, 10.f, 85.f}, {215.f, 10.f, 86.f}, {213.f, 11.f, 87.f},
    {211.f, 11.f, 88.f}, {208.f, 11.f, 89.f}, {206.f, 11.f, 90.f}, {203.f, 11.f, 92.f},
    {201.f, 11.f, 93.f}, {199.f, 11.f, 94.f}, {196.f, 11.f, 95.f}, {194.f, 12.f, 96.f},
    {191.f, 12.f, 97.f}, {189.f, 12.f, 99.f}, {186.f, 12.f, 100.f}, {184.f, 12.f, 101.f},
    {182.f, 12.f, 102.f}, {179.f, 12.f, 103.f}, {177.f, 13.f, 104.f}, {174.f, 13.f, 106.f},};
} // namespace

// Entry 0 is the first control colour; entry i is sampled at about i * 255 / (n-1) on the scale.
// With n = 3 the positions are 0, 127.5 and 255, so the ends of the scale are kept and the middle
// entry is a blend of controls 127 and 128.
ColorLookupTable make_rainbow_lookup_table(std::uint64_t nColorPoints)
{
    // Both 1 and 256 are accepted. Zero has to be stopped here, because entry 0 is written without
    // a further check.
    if (nColorPoints == 0 || nColorPoints > 256)
        throw std::runtime_error("Error when computing colormap: nColorPoints is not in (1,256)");
    ColorLookupTable oTable;
    oTable.colors.assign(nColorPoints, RGB{});
    // A single colour needs its own case: the step below would divide by n-1 = 0.
    if (nColorPoints == 1)
    {
        // The middle of the scale.
        oTable.colors[0] = RGB{254, 255, 5};
        return oTable;
    }
    // Truncates, which is exact for the whole numbers of the scale; blended values need 0.5 added
    // first to round to nearest. The largest input is 255.5, which still gives 255.
    auto channel = [](float f) { return std::uint8_t(int(f)); };
    oTable.colors[0] = RGB{channel(s_aControl[0][0]), channel(s_aControl[0][1]), channel(s_aControl[0][2])};
    // 255 is the last index of the scale, reached in n-1 steps. For n = 256 the step is exactly 1,
    // each position is a whole number and the control colours come out unchanged.
    const float fStep = 255.0f / float(nColorPoints - 1);
    // A running single-precision sum, as the table has always been sampled.
    float fPosition = fStep;
    // Starts at 1 because entry 0 is already set and fPosition already stands one step in.
    for (std::uint64_t i = 1; i < nColorPoints; ++i)
    {
        const float fFloor = std::floor(fPosition);
        // Rounding in the running sum can put the last position slightly off 255; the limit keeps
        // the index inside the scale.
        const int iLow = std::min(int(fFloor), 255);
        // At position 255 there is no upper neighbour. The last control is then used for both
        // sides, where index 256 would read past the end of the scale.
        const int iHigh = std::min(iLow + 1, 255);
        const float fFrac = fPosition - fFloor;
        // The two weights add up to 1, so a blend stays between its two controls and within 0 to
        // 255.
        const float fWeight = 1.0f - fFrac;
        std::uint8_t a[3];
        // For n = 3 and i = 1, both weights are 0.5 between {252, 255, 4} and {255, 254, 5}. That
        // gives 253.5, 254.5 and 4.5, and with 0.5 added the colour {254, 255, 5}, the same as the
        // table of one colour holds.
        for (int c = 0; c < 3; ++c)
            a[c] = channel((fFrac * s_aControl[iHigh][c] + fWeight * s_aControl[iLow][c]) + 0.5f);
        oTable.colors[i] = RGB{a[0], a[1], a[2]};
        // Computing i * fStep instead would round differently and could shift a channel by one in
        // some tables.
        fPosition += fStep;
    }
    return oTable;
}

// find_interval counts on this not returning: after its check for zero intervals it goes on to use
// nIntervals - 1, which would wrap around. It therefore has to leave by an exception, as
// [[noreturn]] promises.
void ThrowColorMappingError(const char* szText)
{
    // The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
    // Logging comes first because nothing after the throw would run.
    YLogFile::poGlobal()->Log("Simulation", "%s", szText);
    throw std::runtime_error(szText);
}
} // namespace Kv::Simulation
