#pragma once

#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "registry/KfClassRegistration.h"

// Rows that several effect registrations repeat of their bases.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The vendor is fixed by the effect's class: readable, never saved, refused
// when set. It hides the settable field of the effect base.
template <class C>
void AddReadOnlyVendorName(KfClassRegistration<C>& meta)
{
    meta.Getter("VendorName", &KfCore::KfOoDspFxBase::GetVendorName);
}

// The side-chain bus shown after every other field of the effect, without
// the object selector and description of the side-chain base's own row.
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
