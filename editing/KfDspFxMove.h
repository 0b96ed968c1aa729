#pragma once

class QWidget;

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoDspBus;
class KfOoDspFxBase;

namespace Utils {

// The effects directly on the bus other than `effect`.
int CountOtherBusEffects(const KfOoDspBus* bus, const KfOoDspFxBase* effect);

// Moves the effect to the destination bus, in front of the effect that
// matches `before` when given, in the DSP setting and in every snapshot, so
// that they keep one effect chain; one undo step "Move Dsp Fx", announced
// at the end as one create and one move event. A copy of the effect whose
// snapshot holds no destination bus is deleted; a snapshot whose
// destination bus lacks the source bus gets a copy. False, with nothing
// changed, for a bus of another DSP setting or one that already holds eight
// other effects.
bool MoveDspFxToBus(KfCoreManager* coreManager, KfOoDspFxBase* effect, KfOoDspBus* destination,
                    Selka::Selka2Object* before, Core::ComponentBase* sender, QWidget* widget);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
