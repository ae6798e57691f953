#include "host/tray/tray_emblem.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vamu::host {

namespace {

// A shield with a "V" cut into it, on a transparent square of `size` pixels.
QPixmap shield(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    QPainterPath outline;
    outline.moveTo(32, 3);
    outline.lineTo(57, 12);
    outline.cubicTo(57, 36, 48, 52, 32, 61);
    outline.cubicTo(16, 52, 7, 36, 7, 12);
    outline.closeSubpath();
    QLinearGradient fill(0, 0, 0, 64);
    fill.setColorAt(0, QColor(0x1f, 0xb5, 0xa8));
    fill.setColorAt(1, QColor(0x0b, 0x5e, 0x8a));
    p.fillPath(outline, fill);

    QPen pen(Qt::white, 7.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath v;
    v.moveTo(20, 20);
    v.lineTo(32, 45);
    v.lineTo(44, 20);
    p.drawPath(v);
    return pixmap;
}

}  // namespace

QIcon trayEmblem() {
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48, 64}) {
        icon.addPixmap(shield(size));
    }
    return icon;
}

}  // namespace vamu::host
