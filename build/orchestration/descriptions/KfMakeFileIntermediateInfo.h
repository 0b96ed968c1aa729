#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "build/orchestration/KfMakeKestoFile.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCategory;
class KfOoCategoryGroup;
class KfOoCueSynthCue;
class KfOoDspBus;
class KfOoDspSetting;
class KfOoDspSettingSnapshot;
class KfOoGameVariable;
class KfOoKavun;
class KfOoOutputPort;
class KfOoSelector;
class KfOoSelectorLabel;
class KfOoTaven;
class KfOoTavenControl;
class KfOoVoiceLimitGroup;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// Objects of one kind, each with a list of objects of another, in the order
// the project holds them (so that two builds write the same bytes), with a
// lookup by key.
template <class Key, class Value>
class KfObjectListMap {
public:
    using Entry = std::pair<Key*, std::vector<Value*>>;

    void Add(Key* key, std::vector<Value*> values)
    {
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, std::move(values));
    }
    // Null for a key that is not in the map.
    const std::vector<Value*>* Find(const Key* key) const
    {
        const auto found = index_.find(key);
        return found != index_.end() ? &entries_[found->second].second : nullptr;
    }
    const std::vector<Entry>& Entries() const { return entries_; }
    typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<const Key*, std::size_t> index_;
};

// What the C# and JSON descriptions of a build are written from: the
// configuration objects of the global folder, gathered in one pass when the
// record is made, and the cues of a cue sheet, gathered when asked for. Each writer derives
// from it, lives for one output file on its caller's stack and keeps the
// text of its last failure. The tree must not change while a record exists.
class KfMakeKestoFile::KfMakeFileIntermediateInfo {
public:
    explicit KfMakeFileIntermediateInfo(KfCore::KfCoreManager* context);
    KfMakeFileIntermediateInfo(const KfMakeFileIntermediateInfo&) = delete;
    KfMakeFileIntermediateInfo& operator=(const KfMakeFileIntermediateInfo&) = delete;

    // Puts the bytes at `path` in one rename, leaving a file of
    // the same bytes untouched; false with the error text set otherwise.
    bool SaveFile(std::string path, std::string data);
    std::string GetErrorText() const { return mErrorText; }

    // Cuts `text` at every `separator` (at the first only without `all`);
    // empty pieces are kept, an empty text gives none.
    static void SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& out,
                            bool all);

    KfCore::KfCoreManager* GetContext() const { return mContext; }
    KfCore::KfOoGlobalFolder* GetGlobalFolder() const { return mGlobalFolder; }
    KfCore::KfOoProjectV2* GetProject() const { return mProject; }
    const KfObjectListMap<KfCore::KfOoCategoryGroup, KfCore::KfOoCategory>& GetCategories() const
    {
        return mCategories;
    }
    const std::vector<KfCore::KfOoVoiceLimitGroup*>& GetVoiceLimitGroups() const { return mVoiceLimitGroups; }
    const std::vector<KfCore::KfOoKavun*>& GetKavuns() const { return mKavuns; }
    const KfObjectListMap<KfCore::KfOoSelector, KfCore::KfOoSelectorLabel>& GetSelectors() const
    {
        return mSelectors;
    }
    const std::vector<KfCore::KfOoGameVariable*>& GetGameVariables() const { return mGameVariables; }
    const std::vector<KfCore::KfOoDspSetting*>& GetDspSettings() const { return mDspSettings; }
    const KfObjectListMap<KfCore::KfOoDspSetting, KfCore::KfOoDspSettingSnapshot>& GetSnapshots() const
    {
        return mSnapshots;
    }
    const KfObjectListMap<KfCore::KfOoDspSetting, KfCore::KfOoDspBus>& GetBuses() const { return mBuses; }
    const std::vector<KfCore::KfOoTaven*>& GetGlobalTavens() const { return mGlobalTavens; }
    const std::vector<KfCore::KfOoTavenControl*>& GetTavenControls() const { return mTavenControls; }
    const std::vector<KfCore::KfOoOutputPort*>& GetOutputPorts() const { return mOutputPorts; }
    // The cues below a cue sheet of the project's work units, gathered when
    // first asked for: a writer of one sheet does not walk every sheet's
    // cues. None for a sheet outside the work units. The list stays valid
    // until the cues of another sheet are asked for.
    const std::vector<KfCore::KfOoCueSynthCue*>* GetCuesOf(KfCore::KfOoCueSheet* cueSheet);

protected:
    void SetErrorText(std::string text) { mErrorText = std::move(text); }
    // A writer may put the groups in the order it writes them.
    std::vector<KfCore::KfOoVoiceLimitGroup*>& VoiceLimitGroups() { return mVoiceLimitGroups; }

private:
    void GatherConfiguration();

    KfCore::KfCoreManager* mContext = nullptr;
    std::string mErrorText;
    KfCore::KfOoGlobalFolder* mGlobalFolder = nullptr;
    KfCore::KfOoProjectV2* mProject = nullptr;
    Selka::Selka2Object* mWorkUnitFolder = nullptr;
    KfObjectListMap<KfCore::KfOoCategoryGroup, KfCore::KfOoCategory> mCategories;
    std::vector<KfCore::KfOoVoiceLimitGroup*> mVoiceLimitGroups;
    std::vector<KfCore::KfOoKavun*> mKavuns;
    KfObjectListMap<KfCore::KfOoSelector, KfCore::KfOoSelectorLabel> mSelectors;
    std::vector<KfCore::KfOoGameVariable*> mGameVariables;
    std::vector<KfCore::KfOoDspSetting*> mDspSettings;
    KfObjectListMap<KfCore::KfOoDspSetting, KfCore::KfOoDspSettingSnapshot> mSnapshots;
    KfObjectListMap<KfCore::KfOoDspSetting, KfCore::KfOoDspBus> mBuses;
    std::vector<KfCore::KfOoTaven*> mGlobalTavens;
    std::vector<KfCore::KfOoTavenControl*> mTavenControls;
    std::vector<KfCore::KfOoOutputPort*> mOutputPorts;
    KfObjectListMap<KfCore::KfOoCueSheet, KfCore::KfOoCueSynthCue> mCues;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
