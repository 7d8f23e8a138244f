/*
 * Shows check boxes in a vertical layout inside a scroll area. An item's index is its place in
 * items_, and the same number appears in its object name and in ItemClicked. Methods that take an
 * index need one from 0 to Count() - 1.
 */
#include "TCheckGroup.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quelvano {

TCheckGroup::TCheckGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), column_(new QScrollArea(this)) {
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(6, 2, 2, 2);
    frame->setSpacing(0);
    frame->addWidget(column_);
    // The column looks like the group itself: no frame, no background of its own.
    column_->setFrameShape(QFrame::NoFrame);
    column_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the inner widget grow with the group, which gives the items height to share.
    column_->setWidgetResizable(true);
    column_->viewport()->setAutoFillBackground(false);
    auto* items = new QWidget(column_);
    items->setAutoFillBackground(false);
    layout_ = new QVBoxLayout(items);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // QScrollArea needs the widget's layout to be set before this call.
    column_->setWidget(items);
}

void TCheckGroup::AddItem(const QString& text) {
    auto* box = new QCheckBox(text, column_->widget());
    // Taken before the append, so it equals the new position: with two items present the third
    // gets 2 and a name ending in "_2". The group's own object name must be set earlier.
    const int index = Count();
    box->setObjectName(objectName() + QStringLiteral("_%1").arg(index));
    // Items spread over the whole height of the group.
    layout_->addWidget(box, 1);
    // clicked, unlike toggled, stays silent when SetChecked or SetAllChecked changes a box.
    connect(box, &QCheckBox::clicked, this, [this, index] { Q_EMIT ItemClicked(index); });
    items_.append(box);
    if (items_.size() == 1) {
        setFocusProxy(box);  // the group takes the focus at its first item
    }
}

void TCheckGroup::ClearItems() {
    setFocusProxy(nullptr);
    // Deleted boxes leave the layout by themselves.
    qDeleteAll(items_);
    items_.clear();
}

QString TCheckGroup::ItemText(int index) const {
    return items_.at(index)->text();
}

// The comparison is exact, and of equal texts the first wins.
int TCheckGroup::IndexOf(const QString& text) const {
    for (int i = 0; i < Count(); ++i) {
        if (items_.at(i)->text() == text) {
            return i;
        }
    }
    return -1;
}

bool TCheckGroup::Checked(int index) const {
    return items_.at(index)->isChecked();
}

void TCheckGroup::SetChecked(int index, bool checked) {
    items_.at(index)->setChecked(checked);
}

void TCheckGroup::SetAllChecked(bool checked) {
    for (QCheckBox* box : items_) {
        box->setChecked(checked);
    }
}

int TCheckGroup::CountTicked() const {
    int ticked = 0;
    for (const QCheckBox* box : items_) {
        ticked += box->isChecked() ? 1 : 0;
    }
    return ticked;
}

}  // namespace quelvano
