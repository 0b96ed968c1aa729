#include "build/orchestration/RunCueSheetBuild.h"

#include <optional>

#include <QElapsedTimer>
#include <QList>

#include "build/encode/EncoderCalls.h"
#include "build/encode/SourceDigestMemo.h"
#include "build/orchestration/BuildManager.h"
#include "build/orchestration/KfCueSheetBuildRecord.h"
#include "build/orchestration/KfLastBuildRecord.h"
#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "build/orchestration/descriptions/KfGeneratedText.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::Utils {

bool RunCueSheetBuild(KfCore::KfCoreManager* core, Selka::Selka2Object* projectRoot,
                      const std::vector<KfCore::KfOoCueSheet*>& cueSheets,
                      const std::vector<KfCore::KfOoTargetConfigBase*>& targets,
                      const std::vector<KfCore::KfOoLanguageSetting*>& languages,
                      KfCore::KfOoUserSettings* userSettings, bool showDialogs, QObject* parent, bool loadedAsIs)
{
    // The memo is written once, after the record's reading and the build.
    const KfMakeBinary::SourceDigestMemo::SaveBatch memoWrites;
    const KfMakeBinary::OutputFolderLock outputsHeld(
        userSettings != nullptr ? userSettings->GetBuildRootAbsolutePath() : std::string());
    std::optional<KfMakeBinary::LastBuildRecord> record;
    // Of an earlier build: no stamp of those holds for this one's listing.
    KfMakeBinary::CueSheetBuildRecord::TakeStampsOfBuiltSteps();
    // The records' cost, all of it: what the build's steps spent on the cue
    // sheets' record, the whole project's record's digest and the writes.
    KfMakeBinary::RecordTimer::TakeNs();
    const auto sayRecordTime = [core] {
        if (core != nullptr)
            core->SendLogs(nullptr, 0,
                           "Cue-sheet build record Time : " +
                               KfView::BuildManager::ElapsedText(KfMakeBinary::RecordTimer::TakeNs() / 1000000)
                                   .toStdString());
    };
    if (loadedAsIs && !showDialogs) {
        QElapsedTimer timer;
        timer.start();
        bool current = false;
        {
            const KfMakeBinary::RecordTimer recordTimer;
            record.emplace(core, projectRoot, cueSheets, targets, languages, userSettings);
            current = record->TakeIfCurrent();
        }
        if (current) {
            if (core != nullptr) {
                core->SendLogs(nullptr, 0, "Nothing changed since the last build; its outputs are current.");
                core->SendLogs(nullptr, 0,
                               "Build Time : " + KfView::BuildManager::ElapsedText(timer.elapsed()).toStdString());
            }
            return true;
        }
        record->Forget();
    }
    // Loaded once, by the first build that may encode; the encoding threads
    // only read the loaded libraries.
    Codecs::LoadEncoderLibraries();
    KfView::BuildManager manager(core, projectRoot, QList<KfCore::KfOoCueSheet*>(cueSheets.begin(), cueSheets.end()),
                                 QList<KfCore::KfOoTargetConfigBase*>(targets.begin(), targets.end()),
                                 QList<KfCore::KfOoLanguageSetting*>(languages.begin(), languages.end()),
                                 userSettings, parent);
    const KfView::BuildManager::WindowedRun windowed = KfView::BuildManager::GetWindowedRun();
    KfMakeBinary::Descriptions::HeldDescriptions held;
    // The cue sheets' record names the side files as the disk holds them.
    KfMakeBinary::CueSheetBuildRecord::WriteAfterHeldFiles sheetRecords;
    const auto writeSheetRecords = [&](bool heldWritten) {
        const KfMakeBinary::RecordTimer recordTimer;
        std::string why;
        if (!sheetRecords.Write(heldWritten, why) && core != nullptr)
            core->SendLogs(nullptr, 3, KfMakeBinary::CueSheetBuildRecord::NotWrittenText(why));
    };
    if (!(showDialogs && windowed ? windowed(manager) : manager.Build())) {
        writeSheetRecords(false);
        sayRecordTime();
        return false;
    }
    std::string reason;
    const bool committed = held.Commit(reason);
    writeSheetRecords(committed);
    if (committed) {
        std::string why;
        bool written = true;
        {
            const KfMakeBinary::RecordTimer recordTimer;
            // The cue sheets' record, written just now, read the stamps of
            // what the steps built: nothing wrote those files since.
            written = !record || record->Write(why, KfMakeBinary::CueSheetBuildRecord::TakeStampsOfBuiltSteps());
        }
        if (!written && core != nullptr)
            core->SendLogs(nullptr, 3, "The record of this build was not written (the next build converts again): " + why);
        sayRecordTime();
        return true;
    }
    sayRecordTime();
    if (core != nullptr)
        core->SendLogs(nullptr, 4, reason);
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::Utils
