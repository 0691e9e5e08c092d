#pragma once

#include <QWidget>

// A picture area of the window (the texture preview's, the mesh preview's):
// 467 x 467 at the window's original size, as large as its page allows when
// the window grows, smaller while a message stands above the tabs. It tells
// when its size changed, so that what draws into it can follow.
class PictureArea : public QWidget {
    Q_OBJECT

public:
    explicit PictureArea(QWidget* parent = nullptr) : QWidget(parent) {}

    QSize sizeHint() const override { return {467, 467}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

signals:
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        emit resized();
    }
};
