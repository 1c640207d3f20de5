#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>

#include "pictures/Picture.h"

class QLabel;
class QToolButton;

namespace quorbel {

namespace panel_texts {
// The panel's texts, word for word.
inline const QString kPicture = QStringLiteral("Picture:");
inline const QString kNone = QStringLiteral("(None)");
inline const QString kInvalidImage = QStringLiteral("Invalid image");
inline const QString kPreview = QStringLiteral("Preview");
// " (%dx%d)": width and height in pixels, the leading space included.
QString sizeCaption(int width, int height);
} // namespace panel_texts

// Draws one picture scaled to fit, proportions kept, centred; "(None)" without one, and
// "Invalid image" when drawing it fails. Never shows a message box.
class PictureArea : public QWidget {
    Q_OBJECT
public:
    explicit PictureArea(QWidget* parent);
    void setPicture(std::shared_ptr<Picture> picture);
    const std::shared_ptr<Picture>& picture() const { return picture_; }
    bool drawingFailed() const { return failed_; }

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<Picture> picture_;
    bool failed_ = false;
};

// The picture panel beside the open dialog's list: a caption line, the picture area and a small
// button that opens the picture in a larger window.
class PicturePanel : public QWidget {
    Q_OBJECT
public:
    explicit PicturePanel(QWidget* parent);

    // Loads the file through the table of picture formats, following a symbolic link first.
    void showFile(const QString& path);
    void clear();

    QLabel* caption() const { return caption_; }
    QToolButton* previewButton() const { return button_; }
    PictureArea* area() const { return area_; }

    // The modal, resizable "Preview" window with the same picture.
    void openPreview();

private:
    QLabel* caption_;
    PictureArea* area_;
    QToolButton* button_;
};

} // namespace quorbel
