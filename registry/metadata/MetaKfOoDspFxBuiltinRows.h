#pragma once

#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "registry/KfClassRegistration.h"

// Rows that several built-in effect registrations share, each in one form.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Registered by an effect, it hides the effect base's settable vendor name:
// the vendor is fixed by the class, never saved and refused when set.
template <class C>
void AddReadOnlyVendorName(KfClassRegistration<C>& meta)
{
    meta.Getter("VendorName", &KfCore::KfOoDspFxBase::GetVendorName);
}

// The side-chain bus as the renderer's own effects show it: the same bus
// reference as the side-chain base's field, last in the list and without a
// description.
template <class C>
void AddOwnSideChainInputBus(KfClassRegistration<C>& meta)
{
    meta.Field("SideChainInputBus", &KfCore::KfOoDspFxSideChainInput::GetSideChainInputBus,
               &KfCore::KfOoDspFxSideChainInput::SetSideChainInputBus, SavedOmitDefault,
               Display(1000, 200, FieldType::None, "Side Chain Input", ""));
}

// Bases of an effect that the sound renderer runs as its own plug-in.
template <class C>
void AddRendererPluginBases(KfClassRegistration<C>& meta)
{
    meta.template Bases<KfCore::KfOoDspFxCustomPluginKsr, KfCore::KfOoDspFxCustomPlugin,
                        KfCore::KfOoDspFxSideChainInput, KfCore::KfOoDspFxBase, KfCore::KfOoBase>();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
