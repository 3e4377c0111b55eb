// The fixed labels of the small windows (the splash, the about box): a text
// at a place, in the window's font at a pixel size, sized to the text.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QString>

namespace vorlune::ui {

inline QLabel* PlacedLabel(QWidget* parent, const char* name, const QString& text, QPoint at, const QFont& base,
                           int pixels, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(bold);
    label->setFont(f);
    label->move(at);
    label->adjustSize();
    return label;
}

}  // namespace vorlune::ui
