#include "views/KfComboBoxUtility.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>

#include "framework/objects/Selka2Object.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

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
