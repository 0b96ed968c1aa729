#pragma once

#include <functional>
#include <vector>

#include <QAbstractItemModel>
#include <QString>
#include <QWidget>

class PushButtonWithArrow;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

class DialogPopupTree;

// The objects of a combo box as a flat list of one column: each row shows
// its object's name and icon in the entries' fixed colour, and carries the
// object's pointer in the user role. The objects are not owned.
class KfObjectComboBoxMenuItemModel : public QAbstractItemModel {
public:
    explicit KfObjectComboBoxMenuItemModel(QObject* parent = nullptr);

    void SetObjects(std::vector<KfCore::KfOoBase*> objects);
    const std::vector<KfCore::KfOoBase*>& Objects() const { return objects_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<KfCore::KfOoBase*> objects_;
};

// A chooser of one project object out of a list its owner supplies: a button
// with a down arrow shows the current object's icon and text, and opens a
// filterable pop-up of the objects below itself. It starts at row 0 with
// "Select an item" on its button, so a non-empty list answers its first
// object before anything was picked. A pick emits `changeSelectedObject`
// (null when the pick carried no object) and then, for an object of the
// list, `currentIndexChanged` with its row.
class KfObjectComboBox : public QWidget {
    Q_OBJECT
public:
    using TextFunction = std::function<QString(KfCore::KfOoBase*)>;

    explicit KfObjectComboBox(QWidget* parent = nullptr);

    // What the button shows for an object; without one, its name.
    void SetTextFunction(TextFunction function);
    // The current row, the button and the pop-up's selection stay as they are.
    void SetObjects(std::vector<KfCore::KfOoBase*> objects);
    // Shows the row's object on the button and selects it in the pop-up; a
    // row outside the list changes nothing. Emits nothing.
    void SetCurrentIndex(int row);
    int CurrentIndex() const { return currentRow_; }
    // Null when the current row is not in the list.
    KfCore::KfOoBase* CurrentObject() const;

    PushButtonWithArrow* Button() const { return button_; }
    DialogPopupTree* Popup() const { return popup_; }

Q_SIGNALS:
    void selectedAddAction();
    void changeSelectedObject(KfCore::KfOoBase* object);
    void currentIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OpenPopup();
    void Picked(const QModelIndex& index);

    int currentRow_ = 0;
    PushButtonWithArrow* button_;
    KfObjectComboBoxMenuItemModel* model_;
    DialogPopupTree* popup_;
    TextFunction textFunction_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
