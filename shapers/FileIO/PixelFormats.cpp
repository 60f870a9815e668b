/*
 * Keeps the slice pixel formats in one constant table and derives everything else from it: a list
 * of identifiers, a list of display names and a lookup from identifier to format code. Both lists
 * follow the table's order, so one index means the same format in either.
 */
#include "FileIO/PixelFormats.h"

#include "DensityField/ZSlice.h"

#include <array>

namespace Kv
{

namespace
{

using EPixelFormat = CDensityField::CZSlice::EPixelFormat;

// A new format needs one row and a matching array size: too small a size does not compile, while
// too large a one appends rows with null strings.
struct SPixelFormat
{
    // The key iPixelFormatFromEnum compares with; display names are not accepted there.
    const char* szEnum;
    const char* szName;
    EPixelFormat eCode;
};

// The one table of the formats, in list order.
constexpr std::array<SPixelFormat, 20> aFormats{{
    {"PF_1BIT", "1-Bit", CDensityField::CZSlice::PF_1BIT},
    {"PF_1BIT_INV", "1-Bit, Inverted", CDensityField::CZSlice::PF_1BIT_INV},
    {"PF_8BIT", "8-Bit Grayscale", CDensityField::CZSlice::PF_8BIT},
    {"PF_8BIT_INV", "8-Bit Grayscale, Inverted", CDensityField::CZSlice::PF_8BIT_INV},
    {"PF_8BIT_BW", "8-Bit, Black & White Only", CDensityField::CZSlice::PF_8BIT_BW},
    {"PF_8BIT_BW_INV", "8-Bit, Black & White Only, Inverted", CDensityField::CZSlice::PF_8BIT_BW_INV},
    {"PF_8BIT_50TO100", "8-Bit, 50%->100%", CDensityField::CZSlice::PF_8BIT_50TO100},
    {"PF_8BIT_50TO100_INV", "8-Bit, 50%->100%, Inverted", CDensityField::CZSlice::PF_8BIT_50TO100_INV},
    {"PF_8BIT_RGB", "RGB", CDensityField::CZSlice::PF_8BIT_RGB},
    {"PF_8BIT_RGB_INV", "RGB, Inverted", CDensityField::CZSlice::PF_8BIT_RGB_INV},
    {"PF_8BIT_RGB_BW", "RGB, Black & White Only", CDensityField::CZSlice::PF_8BIT_RGB_BW},
    {"PF_8BIT_RGB_BW_INV", "RGB, Black & White Only, Inverted", CDensityField::CZSlice::PF_8BIT_RGB_BW_INV},
    {"PF_8BIT_RGB_50TO100", "RGB, 50%->100%", CDensityField::CZSlice::PF_8BIT_RGB_50TO100},
    {"PF_8BIT_RGB_50TO100_INV", "RGB, 50%->100%, Inverted", CDensityField::CZSlice::PF_8BIT_RGB_50TO100_INV},
    {"PF_32BIT_RGBA", "RGBA", CDensityField::CZSlice::PF_32BIT_RGBA},
    {"PF_32BIT_RGBA_INV", "RGBA, Inverted", CDensityField::CZSlice::PF_32BIT_RGBA_INV},
    {"PF_32BIT_RGBA_BW", "RGBA, Black & White Only", CDensityField::CZSlice::PF_32BIT_RGBA_BW},
    {"PF_32BIT_RGBA_BW_INV", "RGBA, Black & White Only, Inverted",
     CDensityField::CZSlice::PF_32BIT_RGBA_BW_INV},
    {"PF_32BIT_RGBA_50TO100", "RGBA, 50%->100%", CDensityField::CZSlice::PF_32BIT_RGBA_50TO100},
    {"PF_32BIT_RGBA_50TO100_INV", "RGBA, 50%->100%, Inverted",
     CDensityField::CZSlice::PF_32BIT_RGBA_50TO100_INV},
}};

// Copies one column of the table, chosen by fnField, row by row without skipping, which keeps the
// lists aligned by index.
template <class TField> QStringList astrColumn(TField fnField)
{
    QStringList astr;
    for (const SPixelFormat& o : aFormats)
        astr << QString::fromUtf8(fnField(o));
    return astr;
}

} // namespace

const QStringList& oPixelFormatEnums()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const QStringList s_astr = astrColumn([](const SPixelFormat& o) { return o.szEnum; });
    return s_astr;
}

const QStringList& oPixelFormatNames()
{
    static const QStringList s_astr = astrColumn([](const SPixelFormat& o) { return o.szName; });
    return s_astr;
}

// Compares the whole string, ignoring case: "pf_8bit" gives PF_8BIT, and "PF_8BIT_RGB" does not
// stop at the shorter PF_8BIT row. The result is the row's code, not its position in the lists.
// Empty or unknown text, including a display name such as "RGB", gives PF_NONE.
int iPixelFormatFromEnum(const QString& strName)
{
    for (const SPixelFormat& o : aFormats)
        if (strName.compare(QLatin1String(o.szEnum), Qt::CaseInsensitive) == 0)
            return o.eCode;
    return CDensityField::CZSlice::PF_NONE;
}

} // namespace Kv
