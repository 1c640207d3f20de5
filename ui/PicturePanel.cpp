/*
 * Shows a picture from a file in a panel with a caption and a preview button. showFile resolves a
 * symbolic link, loads the picture and reads its size, then hands it to a PictureArea, which draws
 * it fitted and centred. When there is no picture, or drawing threw, the area shows a text
 * instead. A failed draw is kept in failed_, so later paints show the text without trying again
 * until setPicture is called. The button, or a double click, opens a modal dialog whose own
 * PictureArea shares the same picture through the shared_ptr.
 */
#include "ui/PicturePanel.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "core/PreviewGeometry.h"

namespace quorbel {

// For example, 640 and 480 give " (640x480)", with the leading space.
QString panel_texts::sizeCaption(int width, int height) {
    return QStringLiteral(" (%1x%2)").arg(width).arg(height);
}

PictureArea::PictureArea(QWidget* parent) : QWidget(parent) {
    setMinimumSize(96, 96);
}

// Clearing failed_ gives the new picture, or the empty state, a fresh attempt at the next paint.
void PictureArea::setPicture(std::shared_ptr<Picture> picture) {
    picture_ = std::move(picture);
    failed_ = false;
    update();
}

void PictureArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The box sits inside the 1-pixel frame drawn below. For a 100x80 widget it starts at (1,1)
    // and is 98x78.
    const QRect box = rect().adjusted(1, 1, -1, -1);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (picture_ && !failed_) {
        try {
            const QSize size = picture_->size();
            QRect target;
            // Unscaled pictures take a kStandardIconSize square whatever the box size; the clip
            // set below cuts off whatever does not fit in the box.
            if (picture_->drawsUnscaled()) {
                target = QRect(QPoint(0, 0), QSize(kStandardIconSize, kStandardIconSize));
            } else {
                const TargetSize fit =
                    previewTargetSize(size.width(), size.height(), box.width(), box.height());
                target = QRect(0, 0, fit.width, fit.height);
            }
            target.moveCenter(box.center());
            painter.setClipRect(box);
            picture_->draw(painter, target);
            // Returning here skips the fallback text.
            return;
        } catch (const std::exception&) {
            // The dialog never shows a message for a picture; the area says it instead.
            failed_ = true;
        }
    }
    // Reached with no picture, with an earlier failure, or just after the catch set failed_.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(box, Qt::AlignCenter,
                     failed_ ? panel_texts::kInvalidImage : panel_texts::kNone);
}

void PictureArea::mouseDoubleClickEvent(QMouseEvent*) {
    Q_EMIT doubleClicked();
}

PicturePanel::PicturePanel(QWidget* parent)
    : QWidget(parent), caption_(new QLabel(panel_texts::kPicture, this)),
      area_(new PictureArea(this)), button_(new QToolButton(this)) {
    setObjectName(QStringLiteral("PicturePanel"));
    caption_->setObjectName(QStringLiteral("PictureCaption"));
    area_->setObjectName(QStringLiteral("PictureArea"));
    button_->setObjectName(QStringLiteral("PreviewButton"));
    button_->setToolTip(panel_texts::kPreview);
    button_->setText(QStringLiteral("…"));
    button_->setEnabled(false);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(caption_, 1);
    top->addWidget(button_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(area_, 1);
    setMinimumWidth(160);
    // The button is enabled only while a picture is shown. The double-click handler checks for a
    // picture itself, because the area can be double-clicked while it is empty.
    connect(button_, &QToolButton::clicked, this, [this] { openPreview(); });
    connect(area_, &PictureArea::doubleClicked, this, [this] {
        if (area_->picture())
            openPreview();
    });
}

void PicturePanel::clear() {
    area_->setPicture(nullptr);
    caption_->setText(panel_texts::kPicture);
    button_->setEnabled(false);
}

void PicturePanel::showFile(const QString& path) {
    const QFileInfo info(path);
    // canonicalFilePath is empty for a link whose target is missing. The isEmpty check then leaves
    // no picture, and the panel clears.
    const QString target = info.isSymLink() ? info.canonicalFilePath() : path;
    std::shared_ptr<Picture> picture;
    QSize size;
    // Any std::exception from loading or from size() leaves picture null, so the panel falls back
    // to clear().
    try {
        if (!target.isEmpty() && QFileInfo(target).isFile()) {
            picture = loadPictureFromFile(target);
            // The size is read here, before the picture is moved into the area.
            size = picture->size();
        }
    } catch (const std::exception&) {
        picture.reset();
    }
    if (!picture) {
        clear();
        return;
    }
    area_->setPicture(std::move(picture));
    caption_->setText(panel_texts::sizeCaption(size.width(), size.height()));
    button_->setEnabled(true);
}

void PicturePanel::openPreview() {
    // The dialog lives on the stack and exec blocks until it closes; big belongs to the window and
    // is deleted with it.
    QDialog window(this);
    window.setWindowTitle(panel_texts::kPreview);
    window.setSizeGripEnabled(true);
    auto* big = new PictureArea(&window);
    big->setPicture(area_->picture());
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(big);
    window.resize(480, 400);
    window.exec();
}

} // namespace quorbel
