#include "model/KfOoTaven.h"

#include <algorithm>
#include <array>
#include <typeinfo>

#include "framework/objects/Selka2Tree.h"
#include "model/KfCachedValue.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoVoiceParam.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

std::string BusSendTargetName(int index, const Selka::Selka2Object* owner)
{
    const std::string* name = KfOoBusMap::GetBusNameByIndex(FindTavenBusMapBelow(owner), index);
    if (!name)
        return {};
    return name->empty() ? "-" : *name;
}

std::string TavenControlTargetName(std::size_t position, const Selka::Selka2Object* owner)
{
    auto* folder = FindChildObject<KfOoTavenControlFolder>(owner, false, false);
    const std::vector<KfOoTavenControl*> controls = FindChildObjects<KfOoTavenControl>(folder, false, false);
    if (controls.empty())
        return {};
    if (position >= controls.size())
        return "-";
    return controls[position]->GetDisplayName();
}

} // namespace

KfOoBusMap* const& KfOoTaven::GetBusMap() const
{
    KfOoBusMap* found = nullptr;
    for (Selka::Selka2Object* child = GetFirstChild(); child && !found; child = child->GetNextSibling())
        found = dynamic_cast<KfOoBusMap*>(child);
    return StoreCachedValue(mBusMapChildCache, found);
}

KfOoBusMap* KfOoTaven::GetInheritedBusMap() const
{
    return FindTavenBusMapBelow(TopOfTree(this));
}

std::string KfOoTaven::GetBusMapBusName(int index) const
{
    const std::string* name = KfOoBusMap::GetBusNameByIndex(GetBusMap(), index);
    return name ? *name : std::string();
}

void KfOoTaven::SetGlobalTavenControl(KfOoGameVariable* variable)
{
    mGlobalTavenControl = variable;
    mControlLinkKind = 1;
}

void KfOoTaven::SetTavenControl(KfOoTavenControl* control)
{
    mTavenControl = control;
    mControlLinkKind = 0;
}

const unsigned int& KfOoTaven::GetTavenControlId() const
{
    unsigned int id = kNoControlId;
    if (mControlLinkKind == 0 && mTavenControl)
        id = mTavenControl->GetControlId();
    else if (mControlLinkKind == 1 && mGlobalTavenControl)
        id = static_cast<unsigned int>(mGlobalTavenControl->GetVariableId());
    return StoreCachedValue(mTavenControlId, id);
}

const std::string& KfOoTaven::GetTavenControlName() const
{
    if (mControlLinkKind == 0 && mTavenControl)
        return mTavenControl->GetName();
    if (mControlLinkKind == 1 && mGlobalTavenControl)
        return mGlobalTavenControl->GetName();
    return mStoredControlName;
}

const TavenReferenceType& KfOoTaven::GetTavenReferenceType() const
{
    TavenReferenceType reference = TavenReferenceType::Reference;
    // The walk goes on after a match, so the topmost matching ancestor decides.
    for (const Selka::Selka2Object* node = GetParent(); node; node = node->GetParent()) {
        const std::type_info& type = typeid(*node);
        if (type == typeid(KfOoCueSheet))
            reference = TavenReferenceType::CueLocal;
        else if (type == typeid(KfOoReferenceTavenFolder))
            reference = TavenReferenceType::Reference;
        else if (type == typeid(KfOoGlobalTavenFolder))
            reference = TavenReferenceType::Global;
        else if (type == typeid(KfOoCategory))
            reference = TavenReferenceType::Category;
    }
    return StoreCachedValue(mTavenReferenceType, reference);
}

const TavenType& KfOoTavenPoint::GetTavenType() const
{
    TavenType type = TavenType::Taven;
    const Selka::Selka2Object* graph = GetParent();
    const Selka::Selka2Object* taven = graph && typeid(*graph) == typeid(KfOoTavenGraph) ? graph->GetParent() : nullptr;
    if (taven && typeid(*taven) == typeid(KfOoTaven))
        type = static_cast<const KfOoTaven*>(taven)->GetTavenType();
    return StoreCachedValue(mTavenType, type);
}

void KfOoMixerTavenGraph::SetBusLink(KfOoDspBusLink* link)
{
    mBusLink = link;
    mDstBus = link ? link->GetBusSend() : nullptr;
}

KfOoSelector::KfOoSelector()
{
    SetVariableId(0);
}

bool KfOoKavun::IsFieldVisible(const std::string& fieldName) const
{
    static const std::array<std::string, 10> kDuckerFields = {
        "DecrementTime",      "HoldType",           "HoldTime",           "IncrementTime",
        "ChangeParameter",    "Level",              "DecrementCurveType", "DecrementCurveStrength",
        "IncrementCurveType", "IncrementCurveStrength",
    };
    static const std::array<std::string, 4> kTriggerFields = {
        "DecrementTavenModKeyFlag",
        "DecrementTavenModKey",
        "IncrementTavenModKeyFlag",
        "IncrementTavenModKey",
    };
    auto names = [&fieldName](const auto& fields) {
        return std::find(fields.begin(), fields.end(), fieldName) != fields.end();
    };
    if (names(kDuckerFields))
        return mKavunType == KavunType::Dacker;
    if (names(kTriggerFields))
        return mKavunType == KavunType::Trigger;
    return KfOoBase::IsFieldVisible(fieldName);
}

KfOoParamOutputKsrRackNum::KfOoParamOutputKsrRackNum()
{
    SetParamType(ParamType::OutputKsrRackId);
}

KfOoParamPlayerFader::KfOoParamPlayerFader()
{
    SetParamType(ParamType::PlayerFader);
    SetParamEnableFlag(true);
}

KfOoParamSoundRenderer::KfOoParamSoundRenderer()
{
    SetParamType(ParamType::ObjectBasedAudioSoundRendererType);
}

KfOoParamNativeSoundRenderer::KfOoParamNativeSoundRenderer()
{
    SetParamType(ParamType::NativeSoundRendererType);
}

std::string GetTavenGraphTargetName(TavenControlGraphType type, const Selka::Selka2Object* owner)
{
    const int value = static_cast<int>(type);
    const int firstSend = static_cast<int>(TavenControlGraphType::BusSend0);
    const int firstControl = static_cast<int>(TavenControlGraphType::TAVEN0);
    if (value >= firstSend && value <= static_cast<int>(TavenControlGraphType::BusSend7))
        return BusSendTargetName(value - firstSend, owner);
    if (value >= firstControl && value <= static_cast<int>(TavenControlGraphType::TAVEN14))
        return TavenControlTargetName(static_cast<std::size_t>(value - firstControl), owner);
    if (type == TavenControlGraphType::TAVEN15)
        return TavenControlTargetName(KfOoTavenControl::kLastFixedControlId, owner);
    return {};
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
