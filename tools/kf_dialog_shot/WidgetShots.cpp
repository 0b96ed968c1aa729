// The small widgets, the popup tree, the object combo box and the two-level
// progress dialog.
#include <QCoreApplication>
#include <QFormLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QWidget>

#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "tools/kf_dialog_shot/DialogShotSession.h"
#include "tools/kf_dialog_shot/ShotCatalogue.h"
#include "views/DialogOverallandDetailedProgress.h"
#include "views/DialogPopupTree.h"
#include "views/KfObjectComboBox.h"
#include "views/TextPathValidator.h"
#include "views/widgets/HoveredLabel.h"
#include "views/widgets/IgnoreWheelWidgets.h"
#include "views/widgets/PushButtonWithArrow.h"

namespace QivDialogShot {

namespace {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
namespace KfView = Qivx::Zel2::QivKestoForge::KfView;

QString IndexText(const QModelIndex& index)
{
    return index.isValid() ? index.data(Qt::DisplayRole).toString() : QStringLiteral("(invalid)");
}

// Items "a,b,c"; "Folder/Cue" puts Cue under the item Folder.
int ShowPopupTree(DialogShotSession& session)
{
    QStandardItemModel model;
    for (const QString& entry : QString::fromStdString(session.Argument("items", "Cue_01,cue_02,Folder/Cue_03"))
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char('/'));
        QStandardItem* parent = model.invisibleRootItem();
        for (const QString& part : parts) {
            QStandardItem* found = nullptr;
            for (int row = 0; row < parent->rowCount() && !found; ++row)
                if (parent->child(row)->text() == part)
                    found = parent->child(row);
            if (!found) {
                found = new QStandardItem(part);
                parent->appendRow(found);
            }
            parent = found;
        }
    }
    KfView::DialogPopupTree popup(&model, nullptr);
    QJsonArray picks;
    QObject::connect(&popup, &KfView::DialogPopupTree::selectedItem,
                     [&picks](const QModelIndex& index) { picks.append(IndexText(index)); });
    if (!session.Argument("selectRow").empty())
        popup.selectRow(std::stoi(session.Argument("selectRow")));
    popup.move(40, 40);
    const int result = session.ShowWidget(popup);
    session.SetOutput("picks", picks);
    session.SetOutput("visible", popup.isVisible());
    return result;
}

// The project's cue sheets in a combo box ("current": a row to set first;
// "textFunction": "id" shows each as "<row>: <name>").
int ShowObjectComboBox(DialogShotSession& session)
{
    const auto sheets = KfCore::FindChildObjects<KfCore::KfOoCueSheet>(session.Root(), true, true);
    std::vector<KfCore::KfOoBase*> objects(sheets.begin(), sheets.end());
    KfView::KfObjectComboBox combo;
    combo.setObjectName(QStringLiteral("KfObjectComboBox"));
    if (session.Argument("textFunction") == "id")
        combo.SetTextFunction([objects](KfCore::KfOoBase* object) {
            const auto found = std::find(objects.begin(), objects.end(), object);
            return QStringLiteral("%1: %2").arg(found - objects.begin()).arg(QString::fromStdString(object->GetName()));
        });
    combo.SetObjects(objects);
    if (!session.Argument("current").empty())
        combo.SetCurrentIndex(std::stoi(session.Argument("current")));
    QJsonArray emitted;
    QObject::connect(&combo, &KfView::KfObjectComboBox::changeSelectedObject, [&emitted](KfCore::KfOoBase* object) {
        emitted.append(QStringLiteral("changeSelectedObject:") +
                       (object ? QString::fromStdString(object->GetName()) : QStringLiteral("null")));
    });
    QObject::connect(&combo, &KfView::KfObjectComboBox::currentIndexChanged,
                     [&emitted](int row) { emitted.append(QStringLiteral("currentIndexChanged:%1").arg(row)); });
    const int result = session.ShowWidget(combo, QSize(300, 120));
    session.SetOutput("signals", emitted);
    session.SetOutput("currentObject", combo.CurrentObject() ? QString::fromStdString(combo.CurrentObject()->GetName())
                                                             : QStringLiteral("null"));
    session.SetOutput("objects", static_cast<int>(objects.size()));
    return result;
}

int ShowSmallWidgets(DialogShotSession& session)
{
    QWidget form;
    form.setObjectName(QStringLiteral("SmallWidgets"));
    auto* layout = new QFormLayout(&form);
    const auto addName = [&](const char* name, bool ascii, bool fullStop, const char* label) {
        auto* line = new QLineEdit(&form);
        line->setObjectName(QLatin1String(name));
        line->setValidator(new KfView::TextPathValidator(line, ascii, fullStop));
        layout->addRow(QLatin1String(label), line);
        return line;
    };
    QLineEdit* name = addName("lineEdit_Name", false, false, "Name");
    QLineEdit* ascii = addName("lineEdit_Ascii", true, false, "ASCII name");
    QLineEdit* file = addName("lineEdit_File", false, true, "File name");
    auto* hovered = new Qivx::SprockQt::HoveredLabel(&form);
    hovered->setObjectName(QStringLiteral("label_Hovered"));
    hovered->setText(QStringLiteral("Hover here"));
    layout->addRow(QStringLiteral("Label"), hovered);
    auto* combo = new Qivx::SprockQt::ComboBoxIgnoreWheel(&form);
    combo->setObjectName(QStringLiteral("comboBox_IgnoreWheel"));
    combo->addItems({QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")});
    layout->addRow(QStringLiteral("Combo box"), combo);
    auto* spin = new Qivx::SprockQt::SpinBoxIgnoreWheel(&form);
    spin->setObjectName(QStringLiteral("spinBox_IgnoreWheel"));
    layout->addRow(QStringLiteral("Spin box"), spin);
    auto* real = new Qivx::SprockQt::DoubleSpinBoxIgnoreWheel(&form);
    real->setObjectName(QStringLiteral("doubleSpinBox_IgnoreWheel"));
    layout->addRow(QStringLiteral("Real spin box"), real);
    auto* arrow = new PushButtonWithArrow(QStringLiteral("Select an item"), &form);
    arrow->setObjectName(QStringLiteral("pushButton_Arrow"));
    arrow->setMinimumHeight(24);
    layout->addRow(QStringLiteral("Arrow button"), arrow);
    form.resize(420, 260);
    const int result = session.ShowWidget(form);
    session.SetOutput("name", name->text());
    session.SetOutput("ascii", ascii->text());
    session.SetOutput("file", file->text());
    return result;
}

int ShowOverallProgress(DialogShotSession& session)
{
    Qivx::SprockQt::DialogOverallandDetailedProgress dialog;
    dialog.setWindowTitle(QStringLiteral("Save Project"));
    const int files = std::stoi(session.Argument("files", "3"));
    // The dialog's first capture and steps come once the task has shown its
    // progress, not at the first turn of the loop, which may come before the
    // task begins (the form's own "24 / 100").
    std::function<void()> ready;
    dialog.setTask([&] {
        for (int i = 1; i <= files; ++i) {
            dialog.updateOverallProgress(QStringLiteral("Save %1 / %2").arg(i).arg(files), i, files);
            dialog.updateDetailedProgress(i * 10, files * 10);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // The updates are queued to the widgets: every one has arrived here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        session.Capture(dialog, QStringLiteral("DialogOverallandDetailedProgress-running"));
        if (ready)
            ready();
    });
    return session.RunModal(dialog, [&ready](std::function<void()> begin) { ready = std::move(begin); });
}

} // namespace

void RegisterWidgetShots(ShotCatalogue& catalogue)
{
    catalogue.Add({"DialogPopupTree", "the popup tree over a list (args: items, selectRow)", false, ShowPopupTree});
    catalogue.Add({"KfObjectComboBox", "the object combo box over the project's cue sheets (args: current, "
                   "textFunction)", true, ShowObjectComboBox});
    catalogue.Add({"SmallWidgets", "the name validators and the small input widgets", false, ShowSmallWidgets});
    catalogue.Add({"DialogOverallandDetailedProgress", "the two-level progress dialog over a task (args: files)", false,
                   ShowOverallProgress});
}

} // namespace QivDialogShot
