#include "views/KfComboBoxUtility.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>

#include "editing/KfCreationDialogInputs.h"
#include "framework/objects/Selka2Object.h"
#include "project/KfModelIncludes.h"
#include "views/KfObjectIconCache.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

void FillObjectComboBox(QComboBox* comboBox, const std::vector<Selka::Selka2Object*>& objects, bool withIcons)
{
    if (!comboBox)
        return;
    if (std::find(objects.begin(), objects.end(), nullptr) != objects.end())
        comboBox->addItem(QCoreApplication::translate("Utils", "None"));
    for (Selka::Selka2Object* object : objects) {
        if (!object)
            continue;
        const QString name = QString::fromStdString(object->GetName());
        const QString path = QString::fromStdString(object->GetPath());
        if (withIcons)
            comboBox->addItem(KfView::GetObjectIcon(object), name, path);
        else
            comboBox->addItem(name, path);
    }
    FitComboBoxPopupWidth(comboBox);
}

std::vector<KfOoCueSheet*> FillLinkCueSheetComboBox(QComboBox* comboBox, Selka::Selka2Object* root, int cueId,
                                                    const std::string& cueName)
{
    std::vector<KfOoCueSheet*> sheets = FindCueSheetsHoldingCue(root, cueId, cueName);
    std::vector<Selka::Selka2Object*> entries{nullptr};
    entries.insert(entries.end(), sheets.begin(), sheets.end());
    FillObjectComboBox(comboBox, entries, true);
    return sheets;
}

void FitComboBoxPopupWidth(QComboBox* comboBox)
{
    if (!comboBox)
        return;
    const QFontMetrics metrics(comboBox->font());
    int widest = 0;
    for (int i = 0; i < comboBox->count(); ++i)
        widest = std::max(widest, metrics.boundingRect(comboBox->itemText(i)).width());
    comboBox->view()->setMinimumWidth(widest + 60);
}

void SelectComboBoxItemByPath(QComboBox* comboBox, Selka::Selka2Object* object)
{
    if (!comboBox)
        return;
    if (!object) {
        comboBox->setCurrentIndex(0);
        return;
    }
    const QString path = QString::fromStdString(object->GetPath());
    for (int i = 0; i < comboBox->count(); ++i) {
        if (comboBox->itemData(i, Qt::UserRole).toString() == path) {
            comboBox->setCurrentIndex(i);
            return;
        }
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
