#include "TImage.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QTimer>

#include <exception>

#include "PathHelpers.h"
#include "PreviewGeometry.h"
#include "TApplication.h"

namespace quorbel {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TImage::LoadFromFile(const QString& path) {
    // The extension first: for one not in the table, nothing is opened.
    const PictureLoader loader = findLoader(path.toStdU16String());
    OpenPictureFile file(path);
    const bool sameKind = picture_ && loader == source_.loader;
    std::unique_ptr<TPicture> next;
    QByteArray digest = source_.digest;
    // The same file, unchanged since a moment well after its last change: its bytes are the ones
    // the current picture holds.
    if (sameKind && source_.settled && file.identity() == source_.identity)
        next = picture_->again();
    if (!next) {
        QByteArray bytes = file.readAll();
        const auto digestOf = [](const QByteArray& b) {
            return QCryptographicHash::hash(b, QCryptographicHash::Blake2b_256);
        };
        if (sameKind) {
            digest = digestOf(bytes);
            if (digest == source_.digest)
                next = picture_->again();
        }
        if (!next) {
            const QByteArray shared = bytes; // no copy: the loader only reads them
            next = LoadPictureFromData(loader, std::move(bytes));
            if (!sameKind)
                digest = digestOf(shared);
        }
    }
    // The old picture goes before anything is decoded for the new one.
    picture_ = std::move(next);
    source_ = {loader, file.identity(), file.settled(), std::move(digest)};
    // Assistive technology describes the box by the file it shows.
    setAccessibleDescription(QString::fromStdU16String(ExtractFileName(path.toStdU16String())));
    update();
    Q_EMIT pictureLoaded(path);
}

QRect TImage::targetRect() const {
    if (!picture_)
        return {};
    if (picture_->drawsUnscaled())
        return QRect(0, 0, kStandardIconSize, kStandardIconSize);
    const QSize size = picture_->size();
    const TargetSize fit = previewTargetSize(size.width(), size.height(), width(), height());
    return QRect(0, 0, fit.width, fit.height);
}

void TImage::paintEvent(QPaintEvent*) {
    if (!picture_)
        return;
    try {
        const QRect target = targetRect();
        QPainter painter(this);
        painter.setClipRect(rect());
        picture_->draw(painter, target);
    } catch (...) {
        // A fault found while drawing is shown once, after the paint: a message box must not
        // open in the middle of painting.
        QTimer::singleShot(0, this, [failure = std::current_exception()] {
            if (Application)
                Application->HandleException(failure);
        });
    }
}

} // namespace quorbel
