#pragma once

#include <QByteArray>
#include <QWidget>

#include <memory>
#include <optional>

#include "pictures/Picture.h"
#include "pictures/PictureFile.h"
#include "pictures/PictureSource.h"

namespace quorbel {

// The preview box: shows its one current picture scaled to fit with its proportions kept, from
// the top-left corner; the rest shows the panel behind it. Takes no input.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);

    // Replaces the current picture on success; on failure throws and keeps it. Every load picks
    // the loader by the extension (opening nothing for an unknown one), opens the file and makes a
    // new picture that takes the place of the current one. The file is read again, except where
    // its bytes are provably those of the current picture (see source_), and the new picture is
    // then made from what the current one holds.
    void LoadFromFile(const QString& path);
    quorbel::Picture* Picture() const { return picture_.get(); }

    // Where the current picture is drawn, in the box's coordinates.
    QRect targetRect() const;

Q_SIGNALS:
    // A file was read and replaced the current picture.
    void pictureLoaded(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<quorbel::Picture> picture_;

    // Where the current picture came from, for as long as it is current: the re-read shortcut
    // (PictureSource.h).
    PictureSource source_;

    // The current picture has been drawn without a fault: one made from it by again() draws the
    // same pixels, so the box need not be drawn again for it.
    bool drawnClean_ = false;
    // The path the box's description was last taken from.
    QString describedPath_;
};

} // namespace quorbel
