#include "project/KfMaterialMoves.h"

#include <algorithm>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfOoEncodeJob.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReader.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

KfMaterialMoves::~KfMaterialMoves() { DropRewrites(); }

void KfMaterialMoves::Record(std::string from, std::string to)
{
    if (from != to)
        moves_.emplace_back(std::move(from), std::move(to));
}

std::string KfMaterialMoves::Follow(const std::string& file, std::string key) const
{
    const auto seen = seen_.find(file);
    for (std::size_t i = seen == seen_.end() ? 0 : seen->second; i < moves_.size(); ++i) {
        const auto& [from, to] = moves_[i];
        // The key itself, or a key below it: a folder takes its contents.
        if (IsAtOrBelow(key, from))
            key = to + key.substr(from.size());
    }
    return key;
}

bool KfMaterialMoves::IsBehind(const std::string& file) const
{
    const auto seen = seen_.find(file);
    return (seen == seen_.end() ? 0 : seen->second) < moves_.size();
}

void KfMaterialMoves::MarkCurrent(const std::string& file)
{
    if (!moves_.empty())
        seen_[file] = moves_.size();
}

void KfMaterialMoves::MoveFile(const std::string& from, const std::string& to) { MovePathKeys(seen_, from, to); }

void KfMaterialMoves::KeepRewrite(Selka2Object* unit)
{
    if (unit)
        rewrites_.push_back(unit);
}

bool KfMaterialMoves::IsRewrite(const Selka2Object* object) const
{
    return object && std::find(rewrites_.begin(), rewrites_.end(), object) != rewrites_.end();
}

void KfMaterialMoves::DropRewrites()
{
    for (Selka2Object* unit : rewrites_)
        Selka::DeleteTree(unit);
    rewrites_.clear();
}

void KfMaterialMoves::Clear()
{
    moves_.clear();
    seen_.clear();
    DropRewrites();
}

std::string MaterialKeyOfPath(const std::string& path)
{
    const std::string::size_type at = path.find(KfOoWaveformFolder::GetDefaultName());
    return at == std::string::npos ? path : path.substr(at);
}

void ForEachStoredMaterialLink(Selka2Object* top, const std::function<void(Selka2Object* placeholder)>& each)
{
    auto stored = [&](Selka2Object* reference) {
        if (reference && Selka::IsNameAbsolutePath(reference))
            each(reference);
    };
    std::vector<Selka2Object*> holders;
    Selka::CollectChildrenIf(
        top, holders,
        [](Selka2Object* object) {
            return dynamic_cast<KfOoCueSynthWaveform*>(object) || dynamic_cast<KfOoCueSynthCue*>(object);
        },
        true);
    for (Selka2Object* holder : holders) {
        if (auto* region = dynamic_cast<KfOoCueSynthWaveform*>(holder)) {
            stored(region->GetLinkWaveform());
            stored(region->GetEncodeJob());
        } else if (auto* cue = dynamic_cast<KfOoCueSynthCue*>(holder)) {
            stored(cue->GetLinkMidi());
        }
    }
}

KfOoWorkUnit* ReadFollowingMaterialMoves(KfCoreManager* core, const std::string& workUnitPath, bool& changed)
{
    changed = false;
    if (!core)
        return nullptr;
    KfProjectReader reader(core);
    reader.SetQuiet(true);
    KfOoWorkUnit* unit = reader.LoadDetachedWorkUnitFile(workUnitPath);
    if (unit && unit->GetUsedMaterialFlag()) {
        Selka::DeleteTree(unit);
        return nullptr;
    }
    if (!unit)
        return nullptr;
    const KfMaterialMoves& moves = core->GetMaterialMoves();
    ForEachStoredMaterialLink(unit, [&](Selka2Object* placeholder) {
        const std::string& stored = placeholder->GetName();
        const std::string::size_type at = stored.find(KfOoWaveformFolder::GetDefaultName());
        if (at == std::string::npos)
            return;
        std::string followed = stored.substr(0, at) + moves.Follow(workUnitPath, stored.substr(at));
        if (followed == stored)
            return;
        placeholder->SetName(std::move(followed));
        changed = true;
    });
    return unit;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
