#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QJsonObject>

#include "build/orchestration/descriptions/KfMakeFileIntermediateInfo.h"
#include "framework/reflection/QivUuid.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoSelectorLabel;
class KfOoLanguageSetting;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// The JSON description of one cue sheet for tools on the game side: its
// settings, every cue with its id, type, levels, tracks, blocks, selectors,
// TAVEN controls and markers, and the other cue sheets it links to.
class KfMakeKestoFile::KfMakeKcbJsonFile : public KfMakeKestoFile::KfMakeFileIntermediateInfo {
public:
    // The length the KCB's cue table carries, by cue identity.
    using CueLengths = std::map<qiv_uuid, double>;

    explicit KfMakeKcbJsonFile(KfCore::KfCoreManager* context) : KfMakeFileIntermediateInfo(context) {}

    // The lengths of the built cues; the first built cue of an identity
    // gives its length.
    static CueLengths CueLengthsOf(const KfTomObjects::KfTomCueSheet& built);

    // Writes the file at `path` unless the file there already says the same
    // apart from its build date. `tomCueSheet` is the build object of the
    // cue sheet's KCB (the cue lengths come from it); the language's name
    // chooses the tracks whose links count as dependencies. False with an
    // empty error text for a cue sheet the record does not hold, false with
    // the error text set when the file cannot be stored. Refreshes the
    // cached cue-sheet names of the external links it looks at.
    bool CreateKcbJsonFile(const std::string& path, KfCore::KfOoCueSheet* cueSheet,
                           std::shared_ptr<KfTomObjects::KfTomCueSheet> tomCueSheet,
                           KfCore::KfOoLanguageSetting* language);
    // The same with the cue lengths taken from the build object before;
    // null writes no lengths, as a null build object does.
    bool CreateKcbJsonFile(const std::string& path, KfCore::KfOoCueSheet* cueSheet, const CueLengths* lengths,
                           KfCore::KfOoLanguageSetting* language);

private:
    QJsonObject CueObject(KfCore::KfOoCueSynthCue* cue, const CueLengths* lengths,
                          const std::string& cueSheetName, const std::string& languageName);
    QJsonObject SelectorLabelObject(KfCore::KfOoSelectorLabel* label, bool collect);
    void OfferDependency(Selka::Selka2Object* object, const std::string& cueSheetName,
                         const std::string& languageName);

    // The state of the cue being written: whether its type lets selectors
    // apply and the selectors its tracks use.
    bool mSelectorsApply = false;
    std::vector<KfCore::KfOoSelector*> mSelectors;
    std::vector<std::string> mDependencies;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
