/*
 * Draws the speed buttons' pictures with QPainter, so no image files are needed. SpeedButtonGlyph
 * asks Glyph for a transparent 16 x 16 pixmap, and Draw picks the strokes by the button's name.
 * The disabled flag travels down the same path and swaps ink and accent colours for greys. A name
 * that Draw doesn't know gives a fully transparent picture, not an error.
 */
#include "ui/main/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vorlune::ui {

namespace {

const QColor kInk(30, 30, 30);
const QColor kGreen(0, 128, 0);
const QColor kRed(200, 30, 30);
const QColor kBlue(30, 80, 200);

// The lens is centred on (6, 6), and both bars of the sign cross there: each runs from 3.8 to 8.2.
// The handle is drawn after the lens so that it overlaps the rim. The lens keeps its pale fill in
// the disabled state; only the ink changes.
void Magnifier(QPainter& p, const QColor& ink, bool plus) {
    p.setPen(QPen(ink, 1.6));
    p.setBrush(QColor(230, 240, 255));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    p.setPen(QPen(ink, 1.4));
    p.drawLine(QPointF(3.8, 6), QPointF(8.2, 6));
    if (plus) p.drawLine(QPointF(6, 3.8), QPointF(6, 8.2));
}

// The body goes down first and the white and grey parts over it. These two keep their colours when
// disabled, as the caller greys only body and ink.
void Floppy(QPainter& p, const QColor& body, const QColor& ink) {
    p.setPen(QPen(ink, 1));
    p.setBrush(body);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(3.5, 9.5, 9, 5));
}

void Draw(QPainter& p, const QString& name, bool disabled) {
    const QColor ink = disabled ? QColor(150, 150, 150) : kInk;
    // Accent colours pass through here and all become one light grey when disabled; outlines use
    // the darker grey of ink, so shapes stay readable.
    const auto tone = [&](const QColor& c) { return disabled ? QColor(190, 190, 190) : c; };
    p.setRenderHint(QPainter::Antialiasing);
    if (name == "UpdateMapFile") {
        Floppy(p, tone(kBlue), ink);
    } else if (name == "EditTitle") {
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(2, 3), QPointF(10, 3));
        p.drawLine(QPointF(6, 3), QPointF(6, 13));
        p.setPen(QPen(tone(kRed), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 14), QPointF(14.5, 8.5));
    } else if (name == "ChangeMaxIteration") {
        p.setPen(QPen(ink, 1.6));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 40 degrees and spans 280, ending at 320, which leaves an 80 degree gap
        // on the right. The arrowhead below sits on the starting end, near (12.6, 4.1).
        p.drawArc(QRectF(2, 2, 12, 12), 40 * 16, 280 * 16);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(11, 1.5), QPointF(15, 4.5), QPointF(10.5, 6)}));
        p.setFont(QFont("IPAGothic", 6));
        p.drawText(QRectF(3, 3, 10, 10), Qt::AlignCenter, "n");
    } else if (name == "DeleteZoomBox") {
        p.setPen(QPen(ink, 1, Qt::DashLine));
        // No brush has been set, and a new painter has none, so the box stays an outline.
        p.drawRect(QRectF(1.5, 3.5, 11, 9));
        p.setPen(QPen(tone(kRed), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(14, 14));
        p.drawLine(QPointF(14, 8), QPointF(8, 14));
    } else if (name == "EditPalette") {
        const QColor colors[4] = {QColor(0, 0, 128), QColor(255, 0, 0), QColor(0, 128, 0), QColor(255, 255, 255)};
        p.setPen(QPen(ink, 1));
        for (int i = 0; i < 4; ++i) {
            p.setBrush(tone(colors[i]));
            // The remainder gives the column and the quotient the row: i = 2 lands at (1.5, 8.5),
            // lower left. A step of 7 with squares of 6 leaves a gap of one pixel.
            p.drawRect(QRectF(1.5 + (i % 2) * 7, 1.5 + (i / 2) * 7, 6, 6));
        }
    } else if (name == "CopyToClipboard") {
        p.setPen(QPen(ink, 1));
        p.setBrush(tone(QColor(190, 140, 80)));
        p.drawRect(QRectF(2.5, 2.5, 11, 12.5));
        // Paper over board, then the clip over both: later shapes cover earlier ones.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 4.5, 7, 8.5));
        p.setBrush(ink);
        p.drawRect(QRectF(5.5, 1, 5, 3));
    } else if (name == "NewZoomBox") {
        p.setPen(QPen(tone(kBlue), 1.2));
        p.drawRect(QRectF(1.5, 3.5, 10, 8.5));
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(12, 9), QPointF(12, 15));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
    } else if (name == "DisplayZoomBox") {
        p.setPen(QPen(tone(kBlue), 1.2));
        p.drawRect(QRectF(1.5, 1.5, 8, 6.5));
        p.drawRect(QRectF(6.5, 8.5, 8, 6.5));
        p.setPen(QPen(ink, 1));
        p.drawRect(QRectF(9.5, 2.5, 4, 3.5));
    } else if (name == "ZoomIn") {
        Magnifier(p, ink, true);
    } else if (name == "ZoomOut") {
        Magnifier(p, ink, false);
    } else if (name == "JumpToEntire") {
        p.setPen(QPen(ink, 1));
        p.setBrush(tone(kGreen));
        p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 8), QPointF(1, 8)}));
        p.setBrush(tone(QColor(240, 220, 160)));
        p.drawRect(QRectF(3.5, 8, 9, 6.5));
        p.setBrush(ink);
        p.drawRect(QRectF(7, 10.5, 2.5, 4));
    } else if (name == "Abort") {
        p.setPen(QPen(ink, 1));
        p.setBrush(tone(kRed));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    } else if (name == "DisplayMapWindow") {
        p.setPen(QPen(ink, 1));
        // The connecting lines come first, so that the upper box, reaching down to y = 5, covers
        // the start of the trunk at y = 4.
        p.drawLine(QPointF(3.5, 4), QPointF(3.5, 13));
        p.drawLine(QPointF(3.5, 8.5), QPointF(8, 8.5));
        p.drawLine(QPointF(3.5, 13), QPointF(8, 13));
        p.setBrush(tone(kGreen));
        p.drawRect(QRectF(1.5, 1.5, 4, 3.5));
        p.setBrush(tone(kBlue));
        p.drawRect(QRectF(8.5, 7, 6, 3.5));
        p.drawRect(QRectF(8.5, 11.5, 6, 3.5));
    } else if (name == "Display3DWindow") {
        QPainterPath hill;
        hill.moveTo(1, 14);
        // y grows downwards, so the smaller value is the higher peak: 3 at x = 11 stands above 6
        // at x = 5.
        hill.lineTo(5, 6);
        hill.lineTo(8, 10);
        hill.lineTo(11, 3);
        hill.lineTo(15, 14);
        hill.closeSubpath();
        p.setPen(QPen(ink, 1));
        p.setBrush(tone(QColor(120, 90, 200)));
        p.drawPath(hill);
    }
}

QPixmap Glyph(const QString& name, bool disabled) {
    QPixmap pixmap(16, 16);
    // A new pixmap's contents are undefined; without the fill, stray pixels could show around the
    // drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    Draw(p, name, disabled);
    return pixmap;
}

}  // namespace

QIcon SpeedButtonGlyph(const QString& name) {
    QIcon icon(Glyph(name, false));
    // For the other names the icon holds just the normal pixmap, and Qt derives the disabled look
    // from it. A name added here gets its second picture from Draw with the grey colours.
    if (name == "UpdateMapFile" || name == "ZoomIn" || name == "ZoomOut") {
        icon.addPixmap(Glyph(name, true), QIcon::Disabled);
    }
    return icon;
}

}  // namespace vorlune::ui
