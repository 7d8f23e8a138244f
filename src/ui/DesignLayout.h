// Controls placed at their design position inside a container, each keeping
// its distance to the container edges it is anchored to when the container
// changes size (anchored left and right, it stretches).
#pragma once

#include <QObject>
#include <QSize>

#include <vector>

class QWidget;

namespace quelvano {

enum TAnchor : int { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

class TDesignLayout : public QObject {
public:
    // The container's design size; its size changes are followed from then on.
    TDesignLayout(QWidget& container, QSize designSize);

    // width or height below 0 take the control's natural size.
    void Place(QWidget* control, int left, int top, int width, int height,
               int anchors = akLeft | akTop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QWidget* Control;
        int Anchors;
    };
    QWidget& container_;
    QSize last_;
    std::vector<Entry> entries_;
};

}  // namespace quelvano
