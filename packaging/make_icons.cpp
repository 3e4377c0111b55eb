// Build step: the program's icon from a poster the renderer computed. Cuts
// the square in the poster's middle, lays it in a rounded square and writes
// the hicolor theme's PNG sizes, and a scalable SVG that holds the largest
// picture (the icon is a computed picture, with no lines to trace).
//
//   make_icons POSTER.png OUTDIR NAME
//     OUTDIR/hicolor/<n>x<n>/apps/NAME.png   for n = 16 ... 256
//     OUTDIR/hicolor/scalable/apps/NAME.svg
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The rounded square of `side` pixels filled with the picture scaled to it,
// its edge smoothed.
QImage IconOfSize(const QImage& square, int side) {
    const QImage scaled = square.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(scaled));
    const qreal radius = side * 0.16;
    painter.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.end();
    return icon.convertToFormat(QImage::Format_ARGB32);
}

bool Save(const QImage& image, const QString& folder, const QString& name) {
    if (!QDir().mkpath(folder)) return false;
    return image.save(folder + "/" + name, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icons POSTER.png OUTDIR NAME\n");
        return 2;
    }
    const QImage poster(QString::fromLocal8Bit(argv[1]));
    const QString out = QString::fromLocal8Bit(argv[2]) + "/hicolor";
    const QString name = QString::fromLocal8Bit(argv[3]);
    if (poster.isNull() || poster.width() < poster.height()) {
        std::fprintf(stderr, "make_icons: cannot read a landscape picture from %s\n", argv[1]);
        return 1;
    }
    const int side = poster.height();
    const QImage square = poster.copy((poster.width() - side) / 2, 0, side, side);

    for (const int size : kSizes) {
        const QString folder = out + QStringLiteral("/%1x%1/apps").arg(size);
        if (!Save(IconOfSize(square, size), folder, name + ".png")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }

    // the SVG: the full-size icon as an embedded PNG
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    IconOfSize(square, side).save(&buffer, "PNG");
    const QByteArray svg =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n"
            "     width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n"
            "  <image width=\"%1\" height=\"%1\" xlink:href=\"data:image/png;base64,%2\"/>\n"
            "</svg>\n")
            .arg(side)
            .arg(QString::fromLatin1(png.toBase64()))
            .toUtf8();
    const QString folder = out + "/scalable/apps";
    QFile file(folder + "/" + name + ".svg");
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(svg) != svg.size() || !file.flush()) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file.fileName()));
        return 1;
    }
    return 0;
}
