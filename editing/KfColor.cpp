#include "editing/KfColor.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QtGlobal>

#include "framework/components/UpdateObjectData.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Graphics::QivColor;
using Selka::Selka2Object;

namespace {

using ColorTable = std::vector<std::pair<TypeInfo, QivColor>>;

ColorTable& DefaultColors()
{
    static ColorTable table;
    return table;
}

std::once_flag& DefaultColorsBuilt()
{
    static std::once_flag flag;
    return flag;
}

// A class's default is whatever its constructor gives a new object.
template <class T>
void AddDefaultOf(ColorTable& table)
{
    const auto object = std::make_unique<T>();
    table.emplace_back(TypeInfoOf<T>(), object->GetObjectColor());
}

void FillDefaultColors()
{
    ColorTable& table = DefaultColors();
    AddDefaultOf<KfOoCategory>(table);
    AddDefaultOf<KfOoCueSheet>(table);
    AddDefaultOf<KfOoCueSynthCue>(table);
    AddDefaultOf<KfOoCueFolder>(table);
    AddDefaultOf<KfOoCueFolderPrivate>(table);
    AddDefaultOf<KfOoCueSynthTrack>(table);
    AddDefaultOf<KfOoCueSynthActionTrack>(table);
    AddDefaultOf<KfOoCueSynthInstrumentPluginTrack>(table);
    AddDefaultOf<KfOoCueSynthMIDITrack>(table);
    AddDefaultOf<KfOoCueSynthPlayerActionTrack>(table);
    AddDefaultOf<KfOoCueSynthSelectorActionTrack>(table);
    AddDefaultOf<KfOoCueSynthMixerActionTrack>(table);
    AddDefaultOf<KfOoCueSynthVibrelActionTrack>(table);
    AddDefaultOf<KfOoBlock>(table);
    AddDefaultOf<KfOoDspBus>(table);
    AddDefaultOf<KfOoDspBusMaster>(table);
    AddDefaultOf<KfOoSoundProgram>(table);
    AddDefaultOf<KfOoDspSettingSnapshot>(table);
}

const IKfOoColor* EditableColorOf(const Selka2Object* object)
{
    const auto* colored = dynamic_cast<const IKfOoColor*>(object);
    return colored && colored->GetCanEditColor() ? colored : nullptr;
}

} // namespace

namespace Utils {

bool IsColorEditable(const Selka2Object* object) { return EditableColorOf(object) != nullptr; }

void BuildDefaultColorTable() { std::call_once(DefaultColorsBuilt(), FillDefaultColors); }

QivColor GetDefaultColor(const Selka2Object* object)
{
    if (!EditableColorOf(object))
        return QivColor::GetEmpty();
    BuildDefaultColorTable();
    for (const auto& [type, color] : DefaultColors())
        if (type == object->GetTypeInfo())
            return color;
    qDebug("DEFAULT COLOR OF SOME TYPEINFO IS NOT DEFINED");
    return QivColor::GetEmpty();
}

void SetColor(Selka2Object* object, const QivColor& color, KfCoreManager* coreManager, Core::ComponentBase* sender)
{
    const IKfOoColor* colored = EditableColorOf(object);
    if (!colored)
        return;
    if (!coreManager) {
        GetClassTypeInfo(object->GetTypeInfo()).GetField("ObjectColor").SetValue(object, color);
        return;
    }
    const QivColor current = colored->GetObjectColor();
    if (current == color)
        return;
    const Core::UpdateObjectData change(object, "ObjectColor", color, current);
    coreManager->BeginUpdate("Set color");
    try {
        coreManager->SetFieldValue(change, sender);
    } catch (...) {
        coreManager->EndUpdate();
        throw;
    }
    coreManager->EndUpdate();
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
