#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/objects/Selka2Variant.h"
#include "model/KfDspSettingsUtility.h"
#include "project/KfPluginStateXml.h"
#include "project/core/EffectPluginManager.h"

namespace Qivx::Core {
class ComponentBase;
class UpdateObjectData;
} // namespace Qivx::Core

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoDspFxIRReverb;

// The DSP-setting operations that change the project through the core
// manager or reach the effect plug-in manager: the edits that a DSP setting
// shares with its snapshots, and the IR reverb's plug-in state. The model's
// read-only questions are inherited, so one name serves callers of both.
class KfProjectDspSettingsUtility : public KfDspSettingsUtility {
public:
    // Fields that describe structure and stay equal in a DSP setting and its
    // snapshots: bus names, sends, bypass, side-chain inputs and the fields
    // each effect class names. False outside a DSP setting with snapshots.
    static bool IsDspItemListField(Object* object, const std::string& fieldKey);
    // Sets the field of every counterpart of the object (not the object
    // itself) in one update, in the caller's undo group. A side-chain input
    // names the same-named bus of each counterpart's own setting or
    // snapshot. An empty old value stands for each counterpart's current
    // value. False, with nothing changed, when a current value cannot be
    // read or the component manager refuses the records.
    static bool SetValueToDspItemList(KfCoreManager* core, Core::ComponentBase* sender, Object* object,
                                      const std::string& fieldKey, const Selka::Selka2Variant& newValue,
                                      const Selka::Selka2Variant& oldValue);
    static bool SetValueToDspItemList(KfCoreManager* core, Core::ComponentBase* sender,
                                      const Core::UpdateObjectData& change);
    // The bus that a send of a bus directly in `holder` (a DSP setting or one
    // of its snapshots) reaches under that object name: the holder's own
    // bus; in a snapshot without one, the setting's bus, which the missing
    // bus stands for (the runtime numbers a snapshot's sends by the
    // setting's buses). None when neither holds the name.
    static KfOoDspBus* FindSendDestination(const Object* holder, const std::string& busName);

    // The IR reverb's plug-in state: an XML document whose "PluginState"
    // element holds the impulse-response list ("IRList") and the parameter
    // values ("ProcessorState"), each a document of its own. A state without
    // that element is no state of this kind and is left alone.

    // The instance's current state with the project's IR list and the
    // effect's parameters; the IR index follows the effect's "IrIndex".
    static PluginChunk CreateIRReverbXMLState(KfCoreManager* core, KfOoDspFxIRReverb* effect);
    // A copy of `base` with the effect's parameters and the IR index of the
    // named impulse response; the IR list stays as in `base`.
    static PluginChunk ApplyIRReverbParametersToState(KfCoreManager* core, KfOoDspFxIRReverb* effect,
                                                      const PluginChunk& base, const std::string& irName);
    // The name of `sortedNames` that the effect's "IrIndex" selects; empty
    // when the list is empty, the position lies beyond it or the instance
    // holds no state of this kind.
    static std::string GetSelectedIRName(KfCoreManager* core, KfOoDspFxIRReverb* effect,
                                         const std::vector<std::string>& sortedNames);
    // The project's impulse responses as the plug-in reads them.
    static PluginStateXml::Document BuildIRListDocument(KfCoreManager* core);
    // The element's "ProcessorState" document with the effect's values; the
    // IR index is the position of `irName` in the project's sorted IR names,
    // or follows "IrIndex" when `irName` is empty.
    static PluginStateXml::Document UpdateProcessorState(const PluginStateXml::Node& pluginState,
                                                         const KfOoDspFxIRReverb* effect, const std::string& irName);
    // A copy of `base` whose component state holds the document: "QIV!", its
    // length (32-bit little-endian), the text without line breaks and a zero
    // byte.
    static PluginChunk WritePluginStateChunk(const PluginStateXml::Document& document, const PluginChunk& base);
    // Type 2 keeps its chunk, any other type becomes 3 with both states.
    static PluginChunk CopyPluginChunk(const PluginChunk& chunk);
    // The text of a component state up to its first zero byte, after the
    // magic and length when WritePluginStateChunk wrote it. Empty when that
    // length runs past the state.
    static std::string ReadPluginStateText(const std::vector<std::uint8_t>& componentState);

    // Makes the project's IR reverb items match the IR list of the effect's
    // instance, in one undo group "Update IR List": items are matched by the
    // impulse's file name, missing ones made with their "Trim" and "Fade"
    // children, others deleted, and the trim and fade values taken over.
    // Appends the file names of the list's impulses to `names`, in list
    // order; an impulse whose file name cannot be an object or file name is
    // reported and skipped.
    static void UpdateIRListFromPluginState(KfCoreManager* core, KfOoDspFxIRReverb* effect,
                                            std::vector<std::string>& names);
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
