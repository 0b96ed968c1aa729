#pragma once

#include <string>

#include <QString>

class QObject;

namespace Qivx {
class ClassTypeInfo;
class TypeInfo;
} // namespace Qivx

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

// Whether the kinds that ask the user (work units, markers, external cue
// links, TAVENs, mixer TAVENs and their graphs, language settings, sound
// program banks and selector labels) open their dialog, or take at once
// the values the dialog opens with.
enum class KfCreationDialogs { Show, None };

// Creates a project object of any class under the parent, with the
// children, defaults and ids its kind needs, as undoable additions. The
// requested name is first made unique among the parent's children of the
// class's scope. `argument` is the synth type of a cue and the cue id of a
// parameter object (-1: none); `position` is the timeline position in
// milliseconds of actions, sub-synths, sound generators, external links,
// beat-sync parameters and markers. The kinds that ask the user go through
// the process's creation dialog runner, `dialogParent` owning the dialogs
// (null: windows of their own); a rejected dialog makes nothing. Null when
// nothing was made; nothing half-made enters the tree.
Selka::Selka2Object* CreateObjectUtility(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                         const TypeInfo& type, const QString& name, int argument, double position,
                                         Core::ComponentBase* sender, QObject* dialogParent,
                                         KfCreationDialogs dialogs = KfCreationDialogs::Show);

// The integer that the class's registered default-value object holds for
// the field; throws the registry's error for a class without one.
int GetDefaultFieldValueInt(const ClassTypeInfo& classRecord, const std::string& fieldName);

namespace Utils {

// Adds the finished object as one undoable addition; when the tree refuses
// it, the object and what was made with it are freed. True when added.
bool AddOrDiscard(KfCoreManager* coreManager, Selka::Selka2Object* parent, Selka::Selka2Object* object,
                  Core::ComponentBase* sender);

// A name based on `baseName` that no child of the parent carries (letter
// case aside), numbered from 0.
std::string MakeUniqueChildName(const Selka::Selka2Object* parent, const std::string& baseName);
QString MakeUniqueChildName(const Selka::Selka2Object* parent, const QString& baseName);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
