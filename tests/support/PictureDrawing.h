#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include "pictures/Picture.h"

namespace quorbel::test {

// The colour the picture tests draw pictures over: no picture's own colour.
inline constexpr QRgb kPanel = qRgb(0x40, 0x80, 0xC0);

// The picture drawn into target on a canvas of that colour.
inline QImage drawnOnPanel(Picture& picture, QSize canvasSize, QRect target) {
    QImage canvas(canvasSize, QImage::Format_RGB32);
    canvas.fill(kPanel);
    QPainter painter(&canvas);
    picture.draw(painter, target);
    return canvas;
}

} // namespace quorbel::test
