#pragma once

#include <string>
#include <vector>

#include <QList>

#include "framework/components/UpdateObjectData.h"
#include "framework/objects/Selka2Object.h"
#include "model/KfObjectTreeQuery.h"

namespace Qivx::Selka {
class Selka2Object;
}

// Small shared pieces of the editing operations: typed ancestor and child
// searches, object tests, logging through the core manager and the guard
// that closes an undo group.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBase;
class KfOoCueSynth;
class KfOoCategory;
class KfOoDspFxBase;
class KfOoDspFxCustomPlugin;
class KfOoMaterialInfoFile;
class KfOoSoundProgramKeyGroup;
class KfOoToolConfig;

// The object's registered class is exactly T (a derived class does not
// count).
template <class T>
bool IsExactly(const Selka::Selka2Object* object)
{
    return object && object->GetTypeInfo() == TypeInfoOf<T>();
}

// A KfOoWaveformFolder or a class derived from it (sub-folders).
bool IsWaveformFolder(const Selka::Selka2Object* object);
// Custom effect plug-ins, derived classes included.
bool IsDspFxCustomPlugin(const KfOoDspFxBase* effect);
bool IsDspFxCustomPluginKsr(const KfOoDspFxCustomPlugin* customPlugin);

// A name for the object under `parent` that differs from the names of the
// parent's children of the object's class and from the extra names
// (compared without the case of ASCII letters), numbered from the tool
// configuration's start number.
std::string MakeUniqueNameWithNames(const Selka::Selka2Object* parent, const Selka::Selka2Object* object,
                                    const std::vector<std::string>& extraNames, const KfOoToolConfig* toolConfig);

namespace Utils {

// False when a cue synth in the unbroken chain of cue synths above the
// object is left out of the build; the object's own flag does not count.
bool HasNoOmittedParentCueSynth(const Selka::Selka2Object* object);
// The nearest sub-synth among the object and its ancestors, else the nearest
// cue; null when there is neither.
KfOoCueSynth* GetOwnerSynth(Selka::Selka2Object* object);
// The first key group of the range, other than `excluded`, whose note range
// holds the note (limits included, compared as unsigned 32-bit numbers); the
// end of the range when none does.
std::vector<KfOoSoundProgramKeyGroup*>::const_iterator FindKeyGroupCoveringNote(
    std::vector<KfOoSoundProgramKeyGroup*>::const_iterator begin,
    std::vector<KfOoSoundProgramKeyGroup*>::const_iterator end, unsigned int note,
    const KfOoSoundProgramKeyGroup* excluded);

// Checked reference conversions for objects known to be of that class; a
// mismatch throws std::bad_cast.
KfOoBase& AsBase(Selka::Selka2Object& object);
KfOoMaterialInfoFile& AsMaterialInfoFile(Selka::Selka2Object& object);

// Sends the text at the level through the core manager; without one the
// text is dropped.
void SendLog(KfCoreManager* const& coreManager, int level, const std::string& text);

// The field changes that turn the holder's category slots into the list
// (the Qt-list form of MakeCategorySlotChanges).
QList<Core::UpdateObjectData> MakeCategorySlotChanges(Selka::Selka2Object* holder,
                                                      const QList<KfOoCategory*>& categories, bool dependOnParent);

} // namespace Utils

// Closes the undo group that its creator opened, on every exit of the scope,
// an exception included.
class UpdateGroupGuard {
public:
    explicit UpdateGroupGuard(KfCoreManager* coreManager) : coreManager_(coreManager) {}
    ~UpdateGroupGuard();
    UpdateGroupGuard(const UpdateGroupGuard&) = delete;
    UpdateGroupGuard& operator=(const UpdateGroupGuard&) = delete;

private:
    KfCoreManager* coreManager_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
