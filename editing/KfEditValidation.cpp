#include "editing/KfEditValidation.h"

#include <QDir>
#include <QFileInfo>

#include "editing/FieldValueUtility.h"
#include "editing/KfEditRanges.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfFieldEditability.h"
#include "editing/KfKavunRules.h"
#include "framework/midi/MidiNoteNames.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfOoEncodeJob.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectFileSync.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "project/operations/KfIdUtility.h"
#include "project/operations/KfUniqueNames.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using Selka::Selka2Variant;
using SprockQt::StringUtility;

namespace {

constexpr const char* kNoChange = "no edit and no change.";

std::string Quoted(const std::string& head, const std::string& text)
{
    return head + "\"" + text + "\"";
}

std::string InvalidValue(const std::string& text)
{
    return Quoted("Invalid input value. ", text);
}

std::string ClassDisplayName(const Selka2Object* object)
{
    if (auto* localized = SprockQt::Attributes::GetLocalizeTextAttribute(object->GetTypeInfo()))
        return localized->GetSystemLocaleText().toStdString();
    const ClassTypeInfo& classInfo = GetClassTypeInfo(object->GetTypeInfo());
    if (auto* display = static_cast<KfAttributes::KfObjectDisplayAttribute*>(
            classInfo.GetAttribute(TypeInfoOf<KfAttributes::KfObjectDisplayAttribute>(), false)))
        return display->DisplayName.toStdString();
    return {};
}

std::string FieldDisplayName(const ClassTypeInfo& classInfo, const std::string& key)
{
    if (auto* display = KfAttributes::GetFieldDisplayAttribute(classInfo, key))
        return display->DisplayName.toStdString();
    return key;
}

// The value of a code-1 refusal: an enum item, a number with two decimals,
// or the plain text.
std::string InvalidValueText(const ClassTypeInfo& classInfo, const std::string& key, const QVariant& value)
{
    if (const EnumTypeInfo* enumInfo = GetFieldEnumTypeInfo(classInfo, key))
        return enumInfo->GetName(value.toInt());
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    if (isNumber)
        return QString::number(number, 'f', 2).toStdString();
    return value.toString().toStdString();
}

// The value being checked, so that a refusal never echoes the encryption key.
thread_local QVariant checkedValue;

bool ReportFalse(KfCoreManager* coreManager, const std::string& key, const std::string& text)
{
    Utils::SendLog(coreManager, KfLogError, Utils::MaskKeyCode(key, checkedValue, text));
    return false;
}

// Phase 1: the checks every registered field goes through. `done` is set
// when the edit is decided here.
bool CheckGeneric(KfOoBase* object, const std::string& key, const QVariant& value, KfCoreManager* coreManager,
                  bool& done)
{
    done = true;
    const ClassTypeInfo& classInfo = GetClassTypeInfo(object->GetTypeInfo());
    bool found = false;
    const Reflection::Field& field = classInfo.FindField(key, found);
    if (!found)
        return false;
    const bool isReference = field.GetTypeInfo().IsPointer();
    if (!isReference) {
        const Selka2Variant converted = FieldValueUtility::QVariantToFieldValue(classInfo, key, value);
        if (converted.GetKind() != Selka2Variant::KindEmpty) {
            switch (object->CheckFieldValue(key, converted)) {
            case FieldCheckInvalidValue:
                return ReportFalse(coreManager, key, InvalidValue(InvalidValueText(classInfo, key, value)));
            case FieldCheckNotSettable:
                return ReportFalse(coreManager, key,
                                   converted.ToString() + " can not be set for \"" +
                                       FieldDisplayName(classInfo, key) + "\" of this " + ClassDisplayName(object) +
                                       "\"" + object->GetDisplayName() + "\". path:" + object->GetToolObjectPath());
            case FieldCheckConflict:
                if (IsExactly<KfOoLanguageSetting>(object)) {
                    const std::string other = key == "Suffix" ? "IgnoredSuffix" : "Suffix";
                    return ReportFalse(coreManager, key,
                                       "There is a setting in \"" + FieldDisplayName(classInfo, other) + "\".\"" +
                                           FieldDisplayName(classInfo, key) + "\" and \"" +
                                           FieldDisplayName(classInfo, other) +
                                           "\" can not be set at the same time." + value.toString().toStdString() +
                                           "\"");
                }
                break;
            default:
                break;
            }
        }
    }
    if (KfAttributes::GetFieldDisplayAttribute(classInfo, key)) {
        const auto* editor = KfAttributes::GetFieldEditorAttribute(classInfo, key);
        if (!editor)
            return ReportFalse(coreManager, key,
                               Quoted("ERR#There are no EditAttribute. ", key) + " " + Quoted("", object->GetPath()));
        if (!Utils::IsEditableField(object, key, editor, true, coreManager))
            return ReportFalse(coreManager, key, Quoted("You are about to edit an item that cannot be edited! ", key));
        FieldEditRange range = FieldValueUtility::GetEditRange(classInfo, key, editor);
        if (!Utils::IsValueInRange(object, key, value, coreManager, classInfo, range)) {
            bool isNumber = false;
            const double number = value.toDouble(&isNumber);
            std::string text = Quoted("ERR#Value Range is over. ", object->GetDisplayName()) + " ";
            if (isNumber) {
                const int decimals = range.decimals;
                text += QString::number(number, 'f', decimals).toStdString() + " " + Quoted("", key) + " (" +
                        QString::number(range.minimum.toDouble(), 'f', decimals).toStdString() + "-" +
                        QString::number(range.maximum.toDouble(), 'f', decimals).toStdString() + ")";
            } else {
                text += value.toString().toStdString() + " " + Quoted("", key);
            }
            return ReportFalse(coreManager, key, text);
        }
    }
    if (key == "SelkaName" || key == "DisplayName") {
        const std::string name = value.toString().trimmed().toStdString();
        if (!ValidateRename(object, name, coreManager, Utils::MakeRenameCallback(object, coreManager)))
            return false;
        if (name == object->GetName())
            return true;
    }
    done = false;
    return true;
}

bool CheckEncodingLock(Selka2Object* object, const std::string& key, KfCoreManager* coreManager)
{
    const bool locks = IsExactly<KfOoWaveformSubFolder>(object) || IsExactly<KfOoWaveform>(object) ||
                       IsExactly<KfOoEncodeJob>(object) || dynamic_cast<KfOoEncodeJobParamBase*>(object);
    if (!locks || key == "Comment")
        return true;
    auto* folder = FindAncestorOfType<KfOoWaveformSubFolder>(object, false, true);
    if (!folder)
        return true;
    if (key == "LockEditMaterial")
        return folder->GetStreamKwbRoot();
    bool locked = folder->GetLockEditMaterial();
    for (Selka2Object* parent = object->GetParent(); parent && !locked; parent = parent->GetParent()) {
        auto* above = IsExactly<KfOoWaveformSubFolder>(parent) ? static_cast<KfOoWaveformSubFolder*>(parent) : nullptr;
        locked = above && above->GetStreamKwbRoot() && above->GetLockEditMaterial();
    }
    if (!locked)
        return true;
    Utils::SendLog(coreManager, KfLogError,
                   "ERR#Can't change the setting about encoding because " + folder->GetDisplayName() +
                       " folder is locked.");
    return false;
}

bool IsNameKey(const std::string& key)
{
    return key == "SelkaName" || key == "DisplayName";
}

// The file or folder named `name` in `directory`, compared without case as
// the file renames that follow are; empty when there is none.
QString EntryNamed(const QString& directory, const QString& name)
{
    const QStringList entries = QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

// The refusal of a name that an entry of the folder has in any letter case,
// the object's own file or folder included: that entry says why.
std::string SameNameOnDisk(const char* text, const QString& directory, const QString& entry)
{
    return std::string(text) + " " +
           Quoted("", QDir(directory).filePath(entry).toStdString()) + " (" +
           "names on disk are compared without letter case).";
}

QString SuffixOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool CheckCue(KfOoCueSynthCue* cue, const std::string& key, const QVariant& value, KfCoreManager* coreManager,
              bool checkIds)
{
    auto* sheet = FindAncestorOfType<KfOoCueSheet>(cue, false, false);
    if (!sheet)
        return true;
    if (key == "CueID") {
        const unsigned int id = value.toUInt();
        if (id == cue->GetCueID()) {
            Utils::SendLog(coreManager, KfLogDetail, kNoChange);
            return true;
        }
        if (!checkIds || KfIdUtility::IsUniqueCueId(sheet, id, {cue}))
            return true;
        Utils::SendLog(coreManager, KfLogError,
                       "Cannot specify a CueID(" + std::to_string(id) + ") already being used.");
        return false;
    }
    const std::string name = value.toString().trimmed().toStdString();
    if (name.empty()) {
        Utils::SendLog(coreManager, KfLogError, InvalidValue(name));
        return false;
    }
    // Cue names are unique in the whole cue sheet, compared in upper case;
    // the cue's own name in another case is no clash.
    if (KfOoCueSynthCue* other = Utils::CueOfSheetNamed(sheet, name, cue)) {
        Utils::SendLog(coreManager, KfLogError,
                       InvalidValue(name) + " " + Quoted("A cue of the same cue sheet already has the name: ",
                                                         other->GetPath()));
        return false;
    }
    return true;
}

bool CheckLanguageFolderName(KfOoLanguageSetting* setting, const std::string& key, const std::string& text,
                             KfCoreManager* coreManager)
{
    const bool replace = key == "ReplaceFolderName";
    if (!replace && text.empty())
        return true;
    Selka2Object* parent = setting->GetParent();
    for (Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        auto* other = dynamic_cast<KfOoLanguageSetting*>(child);
        if (!IsExactly<KfOoLanguageSetting>(other))
            break;
        if (other == setting)
            continue;
        if ((replace ? other->GetReferenceFolderName() : other->GetOutputFolderName()) == text) {
            Utils::SendLog(coreManager, KfLogError,
                           replace ? "Cannot specify the Reference Folder Name being used."
                                   : "Cannot specify the Output Folder Name being used.");
            return false;
        }
    }
    return true;
}

bool IsInteger(const QVariant& value, bool unsignedValue)
{
    bool ok = false;
    if (unsignedValue)
        value.toString().toUInt(&ok);
    else
        value.toString().toInt(&ok);
    return ok;
}

// The class rows of the sound instruments and work-unit files.
bool CheckSoundAndWorkUnitRules(Selka2Object* object, const std::string& key, const QVariant& value,
                                KfCoreManager* coreManager, bool& lock)
{
    if (IsExactly<KfOoSoundProgram>(object)) {
        lock = false;
        if (key != "ProgramIndex")
            return true;
        if (!IsInteger(value, false))
            return false;
        auto* program = static_cast<KfOoSoundProgram*>(object);
        const int index = value.toInt();
        if (KfIdUtility::IsUniqueSoundProgramIndex(FindAncestorOfType<KfOoSoundProgramBank>(object, false, false),
                                                   program, index))
            return true;
        Utils::SendLog(coreManager, KfLogError,
                       "The specified SoundProgram-Index value (" + std::to_string(index) + ") is duplicated. : " +
                           program->GetName());
        return false;
    }
    if (IsExactly<KfOoSoundProgramBank>(object)) {
        lock = false;
        if (key != "BankIndex")
            return true;
        if (!IsInteger(value, false))
            return false;
        auto* bank = static_cast<KfOoSoundProgramBank*>(object);
        const int index = value.toInt();
        if (KfIdUtility::IsUniqueBankIndex(FindAncestorOfType<KfOoSoundInstrumentFolder>(object, false, false), bank,
                                           index))
            return true;
        Utils::SendLog(coreManager, KfLogError,
                       "The specified SoundBank-Index value (" + std::to_string(index) + ") is duplicated. : " +
                           bank->GetName());
        return false;
    }
    if (IsExactly<KfOoWorkUnitFile>(object) && key == "DisplayName") {
        const QString name = value.toString().trimmed().toUpper();
        Selka2Object* root = object;
        while (root->GetParent())
            root = root->GetParent();
        std::vector<Selka2Object*> units;
        for (auto* unit : CollectChildrenOfType<KfOoWorkUnit>(root, true, false))
            units.push_back(unit);
        for (auto* file : CollectChildrenOfType<KfOoWorkUnitFile>(root, true, false))
            units.push_back(file);
        for (Selka2Object* unit : units)
            if (QString::fromStdString(unit->GetName()).toUpper() == name) {
                Utils::SendLog(coreManager, KfLogError,
                               "A file of same name exists. change name: \"" + value.toString().trimmed().toStdString() +
                                   "\" path:" + object->GetPath());
                return false;
            }
        return true;
    }
    if (IsExactly<KfOoSoundProgramKeyGroup>(object)) {
        lock = false;
        if (key != "MinNoteNumber" && key != "MaxNoteNumber")
            return true;
        if (!IsInteger(value, true))
            return false;
        const unsigned int note = value.toUInt();
        auto* program = FindAncestorOfType<KfOoSoundProgram>(object, false, false);
        const auto groups = program ? CollectChildrenOfType<KfOoSoundProgramKeyGroup>(program, false, false)
                                    : std::vector<KfOoSoundProgramKeyGroup*>{};
        const auto* self = static_cast<KfOoSoundProgramKeyGroup*>(object);
        if (Utils::FindKeyGroupCoveringNote(groups.begin(), groups.end(), note, self) == groups.end())
            return true;
        Utils::SendLog(coreManager, KfLogError,
                       Sprock::GetMidiNoteName(static_cast<int>(note), 2) +
                           " cannot be used because it covers the range of another group.");
        return false;
    }
    return true;
}

// Phase 2. `lock` is set when the encoding lock decides what a row leaves open.
bool CheckClassRules(Selka2Object* object, const std::string& key, const QVariant& value,
                     KfCoreManager* coreManager, bool checkIds, bool& lock)
{
    lock = false;
    if (IsExactly<KfOoCueSynthCue>(object)) {
        if (key == "CueID" || IsNameKey(key))
            return CheckCue(static_cast<KfOoCueSynthCue*>(object), key, value, coreManager, checkIds);
        return true;
    }
    if (IsExactly<KfOoCategory>(object)) {
        auto* category = static_cast<KfOoCategory*>(object);
        if (key == "DisplayName") {
            Selka2Object* parent = object->GetParent();
            Selka2Object* groups = parent ? parent->GetParent() : nullptr;
            const QString name = value.toString().trimmed();
            for (Selka2Object* group = groups ? groups->GetFirstChild() : nullptr; group;
                 group = group->GetNextSibling()) {
                for (Selka2Object* child = group->GetFirstChild(); child; child = child->GetNextSibling())
                    if (QString::fromStdString(child->GetName()).compare(name, Qt::CaseInsensitive) == 0) {
                        Utils::SendLog(coreManager, KfLogError, InvalidValue(name.toStdString()));
                        return false;
                    }
            }
            return true;
        }
        if (key == "CategoryId") {
            const unsigned int id = value.toUInt();
            if (id == category->GetCategoryId()) {
                Utils::SendLog(coreManager, KfLogDetail, kNoChange);
                return true;
            }
            auto* folder = FindAncestorOfType<KfOoCategoryFolder>(object, false, false);
            if (KfIdUtility::IsUniqueCategoryId(folder, id, {category}))
                return true;
            Utils::SendLog(coreManager, KfLogError,
                           "Cannot specify a CategoryID(" + std::to_string(id) + ") already being used.");
            return false;
        }
        return true;
    }
    if (IsExactly<KfOoLanguageSetting>(object)) {
        if (key == "ReplaceFolderName" || key == "OutputFolderName")
            return CheckLanguageFolderName(static_cast<KfOoLanguageSetting*>(object), key,
                                           value.toString().toStdString(), coreManager);
        return true;
    }
    lock = true;
    if (IsExactly<KfOoGameVariable>(object) && key == "VariableId") {
        auto* variable = static_cast<KfOoGameVariable*>(object);
        const int id = value.toInt();
        if (id == variable->GetVariableId()) {
            Utils::SendLog(coreManager, KfLogDetail, kNoChange);
            lock = false;
            return true;
        }
        auto* folder = FindAncestorOfType<KfOoGameVariableFolder>(object, false, false);
        if (!KfIdUtility::IsUniqueGameVariableId(folder, id, {variable})) {
            Utils::SendLog(coreManager, KfLogError,
                           "Cannot specify a GameVariableID(" + std::to_string(id) + ") already being used. " +
                               variable->GetToolObjectPath());
            return false;
        }
        return true;
    }
    if (IsExactly<KfOoMaterialInfoFile>(object) && key == "MaterialRootPath") {
        const std::string path = value.toString().toStdString();
        const QString text = value.toString();
        if (text.startsWith("./") || text.startsWith("/.") || text.contains("...") || text.contains("//")) {
            Utils::SendLog(coreManager, KfLogError, Quoted("Invalid input path. ", path));
            return false;
        }
        return true;
    }
    if (IsExactly<KfOoWaveform>(object) && IsNameKey(key)) {
        const QString source = QString::fromStdString(static_cast<KfOoWaveform*>(object)->GetSrcFileAbsolutePath());
        const QString name = value.toString().trimmed();
        const QString directory = QFileInfo(source).absolutePath();
        if (const QString entry = EntryNamed(directory, name); !entry.isEmpty()) {
            Utils::SendLog(coreManager, KfLogError,
                           SameNameOnDisk("Already a file of the same name exists.", directory, entry));
            return false;
        }
        if (SuffixOf(name) != SuffixOf(QFileInfo(source).fileName())) {
            Utils::SendLog(coreManager, KfLogError, "Cannot change waveform suffix.");
            return false;
        }
        return true;
    }
    if (IsExactly<KfOoWaveformSubFolder>(object) && IsNameKey(key)) {
        const QString own = QString::fromStdString(KfProjectFileSyncManager::GetWaveformFolderDiskPath(object));
        const QString directory = QFileInfo(own).absolutePath();
        if (const QString entry = EntryNamed(directory, value.toString().trimmed()); !entry.isEmpty()) {
            Utils::SendLog(coreManager, KfLogError,
                           SameNameOnDisk("Already a directory of the same name exists.", directory, entry));
            return false;
        }
        return true;
    }
    if (IsExactly<KfOoKavun>(object))
        return Utils::CheckKavunCategories(object, key, value, coreManager);
    return CheckSoundAndWorkUnitRules(object, key, value, coreManager, lock);
}

} // namespace

namespace Utils {

std::string MaskKeyCode(const std::string& fieldKey, const QVariant& value, const std::string& text)
{
    if (fieldKey != "KeyCode")
        return text;
    const std::string key = value.toString().toStdString();
    if (key.empty() || key == "0")
        return text;
    QString masked = QString::fromStdString(text);
    masked.replace(QString::fromStdString(key), "********");
    return masked.toStdString();
}

KfNameCallback MakeRenameCallback(Selka2Object* object, KfCoreManager* coreManager)
{
    std::string className = object ? ClassDisplayName(object) : std::string();
    if (className.empty())
        className = "Object";
    if (!coreManager)
        return [](const std::string&, bool) { return true; };
    return MakeNameCallback(coreManager, coreManager->GetPrompt(), "Rename " + className);
}

KfOoCueSynthCue* CueOfSheetNamed(Selka2Object* sheet, const std::string& name, const Selka2Object* except)
{
    // Trimmed on both sides, as the name check compares names.
    const std::string upper = ToUpperCopy(StringUtility::Trim(name));
    for (KfOoCueSynthCue* other : CollectChildrenOfType<KfOoCueSynthCue>(sheet, true, false))
        if (other != except && ToUpperCopy(StringUtility::Trim(other->GetName())) == upper)
            return other;
    return nullptr;
}

bool IsValidEdit(Selka2Object* object, const std::string& fieldKey, const QVariant& value, KfCoreManager* coreManager,
                 bool checkIds)
{
    if (!object)
        return false;
    checkedValue = value;
    if (auto* base = dynamic_cast<KfOoBase*>(object)) {
        bool done = false;
        const bool accepted = CheckGeneric(base, fieldKey, value, coreManager, done);
        if (done)
            return accepted;
    }
    bool lock = false;
    if (!CheckClassRules(object, fieldKey, value, coreManager, checkIds, lock))
        return false;
    return !lock || CheckEncodingLock(object, fieldKey, coreManager);
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
