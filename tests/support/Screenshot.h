#pragma once

// Pixel statistics of screenshots of the user interface, and where tests keep them: PNG files
// under the build folder's test-artifacts/<area>/, which CI keeps.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

namespace TestSupport
{

// Writes the image as <build>/test-artifacts/<area>/<name>.png (folders made as needed);
// the path written, or empty when it could not be written.
QString strSaveArtifact(const QImage& oImage, const QString& strArea, const QString& strName);

// Pixels of the rectangle (clipped to the image) whose red, green and blue each lie within
// iTolerance of the colour's; alpha is ignored.
int nCountPixels(const QImage& oImage, const QRect& oRect, const QColor& clr, int iTolerance = 2);
// As nCountPixels over the whole image.
int nCountPixels(const QImage& oImage, const QColor& clr, int iTolerance = 2);

// The smallest rectangle holding every pixel of the colour (within iTolerance); a null
// QRect when there is none.
QRect oBoundingBox(const QImage& oImage, const QColor& clr, int iTolerance = 2);
// The smallest rectangle holding every pixel that is not the background colour.
QRect oBoundingBoxNot(const QImage& oImage, const QColor& clrBackground, int iTolerance = 2);

} // namespace TestSupport
