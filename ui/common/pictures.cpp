/*
 * Draws fixed regions of the map into pixmaps of the requested size: both public functions
 * override the default root parameters, and Picture() has them rendered and copies the pixels row
 * by row.
 */
#include "ui/common/pictures.h"

#include <QImage>

#include "render/thumbnail.h"

namespace vorlune::ui {

namespace {

QPixmap Picture(const TZoomPrm& prm, int width, int height) {
    const std::vector<std::uint32_t> pixels = RenderThumbnail(prm, width, height);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        // With a width of 100, pixel (3, 2) is element 2 * 100 + 3 = 203.
        for (int x = 0; x < width; ++x) line[x] = 0xFF000000u | pixels[static_cast<size_t>(y * width + x)];
    }
    return QPixmap::fromImage(image);
}

}  // namespace

QPixmap EntireMapPicture(int width, int height) {
    TZoomPrm p = DefaultRootZoomPrm();
    p.R1 = -2.1L;
    p.Span = 2.7L;
    p.I1 = -1.35L;
    return Picture(p, width, height);
}

QPixmap DetailPicture(int width, int height) {
    TZoomPrm p = DefaultRootZoomPrm();
    p.R1 = -0.7600L;
    p.I1 = 0.0800L;
    p.Span = 0.0300L;
    p.MaxIteration = 300;
    return Picture(p, width, height);
}

}  // namespace vorlune::ui
