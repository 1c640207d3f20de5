#pragma once

#include <QWidget>

namespace quorbel {

// The preview box: shows one picture, takes no input.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
};

} // namespace quorbel
