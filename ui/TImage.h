#pragma once

#include <QWidget>

#include <memory>

#include "TPicture.h"

namespace quorbel {

// The preview box: shows its one current picture scaled to fit with its proportions kept, from
// the top-left corner; the rest shows the panel behind it. Takes no input.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);

    // Replaces the current picture on success; on failure throws and keeps it.
    void LoadFromFile(const QString& path);
    TPicture* Picture() const { return picture_.get(); }

    // Where the current picture is drawn, in the box's coordinates.
    QRect targetRect() const;

Q_SIGNALS:
    // A file was read and replaced the current picture.
    void pictureLoaded(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<TPicture> picture_;
};

} // namespace quorbel
