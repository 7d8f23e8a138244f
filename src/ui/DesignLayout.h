// Controls placed at their design position inside a container, each keeping
// its distance to the container edges it is anchored to when the container
// changes size (anchored left and right, it stretches).
#pragma once

#include <QObject>
#include <QRect>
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

    // The smallest container in which no shown control anchored to the right
    // (or bottom) edge runs into one anchored to the other, and no stretching
    // control gets narrower than a readable width; applied to the container
    // as its minimum size.
    QSize MinimumSize() const;
    void ApplyMinimumSize();

    // A control's place at the design size, and a new one for it (the grid
    // narrows when a panel appears beside it).
    QRect DesignGeometry(const QWidget* control) const;
    void SetDesignGeometry(const QWidget* control, QRect design);

    // Every control where the design puts it for this container size: the
    // same size always gives the same places, whatever sizes came before.
    void Arrange(QSize containerSize);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QWidget* Control;
        QRect Design;
        int Anchors;
    };
    QWidget& container_;
    QSize design_;
    std::vector<Entry> entries_;
};

}  // namespace quelvano
