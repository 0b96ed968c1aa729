#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/convert/KfMakeKcfItemBase.h"
#include "build/tom/KfTomTaven.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBusMapRootFolder;
class KfOoBusMapTavenGraph;
class KfOoDspSetting;
class KfOoMixerTaven;
class KfOoTaven;
class KfOoTavenGraph;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace ConfigItem {

// Hangs the TAVEN's graphs onto its build object; true when the object has
// graphs afterwards. A TAVEN driven by a control warns when it has no graph.
bool ConvertTavenGraphs(const KfMakeBinaryItemBase& owner, const KfCore::KfOoTaven& taven,
                        KfTomObjects::KfTomTaven& tomTaven,
                        const std::shared_ptr<KfTomObjects::KfTomConfig>& config, bool configuration, bool global,
                        double start, double end);

// The points that carry an automation curve from one time range of an object
// to the next. Conversions run one at a time, so it has no lock.
KfTomObjects::KfTomPoints::List& GraphScratchList();
void ClearStaticVector();

// Collectors: the matching children in child order; with `descend`, each
// child's descendants follow it (pre-order).
std::vector<KfCore::KfOoBusMapRootFolder*> CollectBusMapRootFolders(Selka::Selka2Object* object, bool descend);
std::vector<KfCore::KfOoBusMapTavenGraph*> CollectBusMapTavenGraphs(Selka::Selka2Object* object, bool descend);
std::vector<KfCore::KfOoTavenGraph*> CollectTavenGraphs(Selka::Selka2Object* object, bool descend);
std::vector<KfCore::KfOoTavenGraph*> CollectTavenGraphsOfExactType(Selka::Selka2Object* object,
                                                                   const TypeInfo& type, bool descend);

// Turns project TAVENs into build TAVENs for both binaries and records which
// TAVEN controls an owner uses. Made on the stack from the caller's item.
class KfMakeTomTaven : public KfMakeBinaryItemBase {
public:
    // Bits of the control usage map: one per position of the configuration's
    // controls by name.
    static constexpr std::size_t kControlMapBytes = 32;

    // Per-call item of the configuration paths.
    class KcfTaven : public KfMakeBinaryItemBase {
    public:
        explicit KcfTaven(KfMakeTomTaven& owner) : KfMakeBinaryItemBase(owner), mOwner(owner) {}
        KfTomObjects::KfTomTaven* MakeGlobalTaven(KfTomObjects::KfTomTaven::List& list,
                                                  const KfCore::KfOoTaven& taven,
                                                  const std::shared_ptr<KfTomObjects::KfTomConfig>& config);
        KfTomObjects::KfTomTaven* MakeCategoryTaven(const KfCore::KfOoTaven& taven,
                                                    const std::shared_ptr<KfTomObjects::KfTomConfig>& config);

    private:
        KfMakeTomTaven& mOwner;
    };

    // Per-call item of the cue-sheet path.
    class KcbTaven : public KcbItem::KfMakeKcbItemBase {
    public:
        explicit KcbTaven(KfMakeTomTaven& owner) : KcbItem::KfMakeKcbItemBase(owner), mOwner(owner) {}
        KfTomObjects::KfTomTaven* MakeTomTaven(const std::shared_ptr<KfTomObjects::KfTomCueSheet>& cueSheet,
                                               const std::shared_ptr<KfTomObjects::KfTomConfig>& config,
                                               const KfCore::KfOoTaven& taven, double start, double end,
                                               const KfTomObjects::Guid& guidOffset);
        void RegisterTaven(KfTomObjects::KfTomCueSheet& cueSheet, const KfCore::KfOoTaven& taven,
                           KfTomObjects::KfTomTaven& tomTaven);

    private:
        KfMakeTomTaven& mOwner;
    };

    explicit KfMakeTomTaven(const KfMakeBinaryItemBase& parent) : KfMakeBinaryItemBase(parent) {}

    KfTomObjects::KfTomTaven* NewTomTaven() const { return NewBuildObject<KfTomObjects::KfTomTaven>(); }
    static KfTomObjects::KfTomTaven* FindTomTavenByGuid(const KfTomObjects::KfTomTaven::List& list,
                                                        const KfCore::KfOoTaven& taven);
    KfTomObjects::KfTomTaven* NewTomTavenWithGraphs(const KfCore::KfOoTaven& taven,
                                                    const std::shared_ptr<KfTomObjects::KfTomConfig>& config,
                                                    bool configuration, bool global);
    KfTomObjects::KfTomAutoModulation* MakeTomAutoModulation(const KfCore::KfOoTaven& taven) const;

    // One global TAVEN of the configuration, appended to `list`.
    KfTomObjects::KfTomTaven* MakeKcfTaven(KfTomObjects::KfTomTaven::List& list, const KfCore::KfOoTaven& taven,
                                           const std::shared_ptr<KfTomObjects::KfTomConfig>& config);
    // The TAVENs of a category, in input order, without those that failed.
    KfTomObjects::KfTomTaven::List MakeKcfTavens(const std::shared_ptr<KfTomObjects::KfTomConfig>& config,
                                                 const std::vector<const KfCore::KfOoTaven*>& tavens);
    // One TAVEN of a cue sheet; `guidOffset` (when not nil) is added byte by
    // byte to the TAVEN's identity.
    KfTomObjects::KfTomTaven* MakeTomTaven(const std::shared_ptr<KfTomObjects::KfTomCueSheet>& cueSheet,
                                           const std::shared_ptr<KfTomObjects::KfTomConfig>& config,
                                           const KfCore::KfOoTaven& taven, double start, double end,
                                           const KfTomObjects::Guid& guidOffset);

    // A fresh map of the controls the TAVENs use.
    void MakeControlUsageMap(KfTomObjects::ByteVector& map, const std::shared_ptr<KfTomObjects::KfTomConfig>& config,
                             const std::vector<const KfCore::KfOoTaven*>& tavens);
    // Marks the TAVEN's control in the map and, for a cue sheet, records the
    // configuration reference. A control beyond the map's bits is reported
    // as an error and marks nothing.
    void ConvertReferences(const KfCore::KfOoTaven& taven, KfTomObjects::ByteVector& map,
                           const std::shared_ptr<KfTomObjects::KfTomConfig>& config,
                           const std::shared_ptr<KfTomObjects::KfTomCueSheet>& cueSheet);

    std::uint8_t GetMakerSucceeded() const { return mMakerSucceeded; }
    void SetMakerSucceeded(std::uint8_t succeeded) { mMakerSucceeded = succeeded; }

private:
    std::uint8_t mMakerSucceeded = 1;
};

} // namespace ConfigItem

namespace KcfItem {

// The mixer TAVENs of a DSP setting.
class KfMakeKcfTomMixerTaven : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomMixerTaven(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}

    // One per mixer TAVEN with a control, in child order; warns when two of
    // one control disagree on the default value.
    KfTomObjects::KfTomMixerTaven::List ConvertSettingMixerTavens(const KfCore::KfOoDspSetting& setting);
    // Null for a mixer TAVEN without a control: it has no id to be driven by,
    // and is reported as an error.
    KfTomObjects::KfTomMixerTaven* MakeMixerTaven(const KfCore::KfOoMixerTaven& mixerTaven);
    bool ConvertGraphs(const KfCore::KfOoMixerTaven& mixerTaven, KfTomObjects::KfTomMixerTaven& tomMixerTaven);
};

// The eight send buses that TAVEN and automation graphs may address.
class KfMakeKcfTomBusNameListForTavenGraph : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomBusNameListForTavenGraph(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}

    void Convert(Selka::Selka2Object* globalFolder);
};

} // namespace KcfItem

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
