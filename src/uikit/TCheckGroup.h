// A captioned group of check boxes in one column whose items share the height;
// when they need more room than the group has, the column scrolls.
#pragma once

#include <QGroupBox>
#include <QList>

class QCheckBox;
class QScrollArea;
class QVBoxLayout;

namespace quelvano {

class TCheckGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TCheckGroup(const QString& caption, QWidget* parent = nullptr);

    void AddItem(const QString& text);
    void ClearItems();
    int Count() const { return static_cast<int>(items_.size()); }
    QString ItemText(int index) const;
    // The index of the item with this text; -1 when none has it.
    int IndexOf(const QString& text) const;
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
    void SetAllChecked(bool checked);
    int CountTicked() const;
    QCheckBox* Item(int index) const { return items_.at(index); }
    // The scrolling column that holds the items.
    QScrollArea* Column() const { return column_; }

Q_SIGNALS:
    // A click of the user on an item.
    void ItemClicked(int index);

private:
    QScrollArea* column_;
    QVBoxLayout* layout_;
    QList<QCheckBox*> items_;
};

}  // namespace quelvano
