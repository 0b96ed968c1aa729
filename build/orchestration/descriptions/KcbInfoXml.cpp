#include "build/orchestration/descriptions/KcbInfoXml.h"

#include <algorithm>

#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/KfRegionQueries.h"
#include "build/orchestration/descriptions/KfGeneratedText.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "model/KfLanguageMaterialResolver.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"

using Qivx::SprockQt::FileUtility;

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;

namespace {

KfOoWaveform* Resolve(const KfLanguageMaterialResolver& resolver, const KfOoCueSynthWaveform* region)
{
    KfOoWaveform* waveform = region->GetLinkWaveform();
    return waveform != nullptr ? resolver.ResolveWaveform(waveform) : nullptr;
}

KfOoBuildCueInfo::BuildCueStreamTypes StreamTypeOfCue(KfOoCueSynthCue* cue, const KfLanguageMaterialResolver& resolver,
                                                      const KfOoTargetConfigBase* target)
{
    bool memory = false;
    bool stream = false;
    for (const KfOoCueSynthWaveform* region : FindChildObjects<KfOoCueSynthWaveform>(cue, true, false)) {
        const KfOoWaveform* waveform = Resolve(resolver, region);
        if (waveform == nullptr || target == nullptr)
            continue;
        // The same decision the wave-bank build makes for this region.
        const StreamType type = KfEncodeCacheUtility::GetEffectiveStreamTypeForRegion(
            *waveform, QivKestoForge::KfObjectUtility::GetRegionPlaybackLength(region, true), *target);
        memory = memory || type == StreamType::Memory;
        stream = stream || type == StreamType::Stream || type == StreamType::ZeroLatencyStream;
    }
    using Types = KfOoBuildCueInfo::BuildCueStreamTypes;
    if (memory && stream)
        return Types::Mixed;
    if (stream)
        return Types::Stream;
    return memory ? Types::Memory : Types::None;
}

// The levels of the tree below `top`, `top` itself counting one; walked
// without recursion.
int Height(Selka::Selka2Object* top)
{
    int height = 1;
    int level = 1;
    Selka::Selka2Object* at = top;
    for (;;) {
        if (Selka::Selka2Object* child = at->GetFirstChild()) {
            at = child;
            height = std::max(height, ++level);
            continue;
        }
        while (at != top && !at->GetNextSibling()) {
            at = at->GetParent();
            --level;
        }
        if (at == top)
            return height;
        at = at->GetNextSibling();
    }
}

} // namespace

std::string KcbInfoXml::PathOf(const KfOoCueSheet* cueSheet, const std::string& kcbPath)
{
    return FileUtility::GetDirectoryPath(kcbPath) + "/" + cueSheet->GetName() + "_kcb_info.xml";
}

bool KcbInfoXml::Make(KfOoCueSheet* cueSheet, const std::string& kcbPath, KfOoTargetConfigBase* target,
                      KfOoLanguageSetting* language, std::vector<KfOoLanguageSetting*> languageSettings)
{
    if (cueSheet == nullptr)
        return false;
    const std::string path = PathOf(cueSheet, kcbPath);

    Selka::Selka2Manager manager;
    manager.SuspendUndo();
    auto* root = new Selka::Selka2Object();
    root->SetName("kcb_Info");
    manager.SetRoot(root);
    auto* infoRoot = new Selka::Selka2Object();
    infoRoot->SetName("kcb_Info_Root");
    manager.AddObject(root, infoRoot);
    Selka::Selka2Object* copy = Selka::CloneTree(cueSheet, true);
    const bool attached = copy != nullptr && manager.AddObject(infoRoot, copy);
    if (!attached)
        delete copy;

    bool saved = false;
    // The sheet lies as deep below the file's top as in its work unit, or
    // less: the levels added below it are all the description may need
    // beyond what the save accepted.
    mLevelsAdded = 1;
    if (attached) {
        const KfLanguageMaterialResolver resolver(language, std::move(languageSettings));
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(copy, true, false)) {
            auto* info = new KfOoBuildCueInfo();
            info->SetName(KfOoBuildCueInfo::GetDefaultName());
            info->SetBuildCueStreamType(StreamTypeOfCue(cue, resolver, target));
            // The copy is this manager's own tree, found by walking it: the
            // manager's check that the cue stands among its siblings would
            // walk the whole sheet for every cue.
            Selka::AppendChild(cue, info);
        }
        for (KfOoCueSynthWaveform* region : FindChildObjects<KfOoCueSynthWaveform>(copy, true, false)) {
            KfOoWaveform* waveform = Resolve(resolver, region);
            if (waveform == nullptr)
                continue;
            region->SetLinkWaveform(waveform);
            auto* waveformCopy = dynamic_cast<KfOoWaveform*>(Selka::CloneTree(waveform, true));
            if (waveformCopy == nullptr)
                continue;
            // Cache values of this machine, not of the built data.
            waveformCopy->SetEncodeFileSize(0);
            waveformCopy->SetLocalFileLastSyncTime(qiv_time(0));
            waveformCopy->SetSourceFileMD5CacheString("");
            if (manager.AddObject(region, waveformCopy))
                mLevelsAdded = std::max(mLevelsAdded, Height(waveformCopy));
            else
                delete waveformCopy;
        }
        saved = SaveFile(path, root, &manager);
    }
    manager.ResumeUndo();
    return saved;
}

bool KcbInfoXml::SaveFile(std::string path, Selka::Selka2Object* root, Selka::Selka2Manager* manager)
{
    if (root == nullptr) {
        if (mCoreManager != nullptr)
            mCoreManager->SendLogs(nullptr, 4, "[KcbInfoXml] Failed to save null " + Quoted(path));
        return false;
    }
    if (mCoreManager != nullptr)
        mCoreManager->SendLogs(nullptr, 2, "[KcbInfoXml] SaveFile " + Quoted(path));
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(path));
    std::string reason;
    const bool saved = Descriptions::ReplaceThroughWriter(
        path,
        [&](const std::string& target, const Descriptions::FileSetup& setup, std::string& why) {
            Selka::Selka2XmlSerializer serializer(manager);
            serializer.SetFileSetup(setup);
            // The copy of a large sheet is most of what the build holds at
            // this point; helper threads would each keep a heap of their own
            // beside it.
            serializer.SetThreads(1);
            serializer.KeepIdenticalFile();
            // Whatever the save wrote must be described.
            serializer.SetDepthAllowance(mLevelsAdded);
            const bool written = serializer.Serialize(target, root);
            why = serializer.GetError();
            return written;
        },
        reason);
    if (!saved && mCoreManager != nullptr)
        mCoreManager->SendLogs(nullptr, 4, "[KcbInfoXml] " + reason);
    return saved;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
