#include "editing/KfCopyPaste.h"

#include <algorithm>
#include <iterator>

#include <QCoreApplication>

#include "editing/KfDropPipeline.h"
#include "editing/KfEditingUtility.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("CopyPasteUtil", text);
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string DisplayPath(Selka2Object* object)
{
    const auto* base = dynamic_cast<const KfOoBase*>(object);
    return base ? base->GetDisplayToolObjectPath() : object->GetPath();
}

bool IsBelow(const Selka2Object* object, const Selka2Object* ancestor)
{
    for (const Selka2Object* at = object ? object->GetParent() : nullptr; at; at = at->GetParent()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

bool IsTavenFolder(const Selka2Object* object)
{
    return IsExactly<KfOoGlobalTavenFolder>(object) || IsExactly<KfOoReferenceTavenFolder>(object);
}

bool HasChildOfExactClass(Selka2Object* parent, const TypeInfo& type)
{
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetTypeInfo() == type)
            return true;
    }
    return false;
}

// A remembered object is still where it was when it is linked into its tree
// up to the top and has the path it had. A search by that path would find a
// same-named sibling in front of it instead.
bool IsRecordValid(const CopyPasteUtil::ObjectRecord& record)
{
    if (!record.object || record.path.empty())
        return false;
    for (Selka2Object* node = record.object; node->GetParent(); node = node->GetParent()) {
        if (!Selka::IsAttached(node))
            return false;
    }
    return record.object->GetPath() == record.path;
}

} // namespace

namespace CopyPasteUtil {

ObjectRecord MakeRecord(Selka2Object* object)
{
    return ObjectRecord{object ? object->GetPath() : std::string(), object};
}

std::string ErrorText(CopyPasteError error, Selka2Object* object, int clipboardMode, const std::string& recordPath)
{
    switch (error) {
    case CopyPasteError::None:
        return {};
    case CopyPasteError::CannotCopy:
        return Tr("Copy Error. Object is not support copy operation. \"%1\"").arg(Q(DisplayPath(object))).toStdString();
    case CopyPasteError::CannotPaste:
        return Tr("Paste Error. Failed to paste. \"%1\"").arg(Q(DisplayPath(object))).toStdString();
    case CopyPasteError::SequenceTavenIntoTavenFolder:
        return Tr("Paste Error. Can not paste sequence TAVEN into TAVEN folder.").toStdString();
    case CopyPasteError::SameObject:
        return Tr("Paste Error. Copy or cut source and paste destination are the same.").toStdString();
    case CopyPasteError::RememberedObjectGone: {
        const QString path = Q(recordPath.empty() ? std::string() : recordPath.substr(1));
        if (clipboardMode == 1)
            return Tr("Paste Error. copied object not found. The copy object has been deleted or moved. \"%1\"")
                .arg(path)
                .toStdString();
        return Tr("Paste Error. cut object not found. The cut object has been deleted or moved. \"%1\"")
            .arg(path)
            .toStdString();
    }
    case CopyPasteError::DestinationInsideObject:
        return Tr("Paste Error. Can not paste parent object.").toStdString();
    case CopyPasteError::MaterialPaste:
        return Tr("Paste Error. Material is not support paste operation.").toStdString();
    case CopyPasteError::SingleInstanceExists: {
        QString text;
        if (auto* localized = SprockQt::Attributes::GetLocalizeTextAttribute(object->GetTypeInfo()))
            text = Tr("Paste Error. \"%1\" is exists in the paste destination. Can not multiple %1s on the same "
                      "parent.")
                       .arg(localized->GetSystemLocaleText());
        else
            text = Tr("Paste Error. The same marker exists. \"%1\"").arg(Q(DisplayPath(object)));
        return (text + QStringLiteral("\n%1: %2").arg(QString(), Q(object->GetPath()))).toStdString();
    }
    }
    return {};
}

CopyPasteError CheckPasteObject(Selka2Object* object, Selka2Object* destination)
{
    if (object == destination)
        return CopyPasteError::SameObject;
    if (IsBelow(destination, object))
        return CopyPasteError::DestinationInsideObject;
    if (IsExactly<KfOoWaveform>(object) || IsWaveformFolder(object))
        return CopyPasteError::MaterialPaste;
    if (IsTavenFolder(destination) && !IsTavenFolder(object->GetParent()))
        return CopyPasteError::SequenceTavenIntoTavenFolder;
    if ((IsExactly<KfOoEventOff>(object) || IsExactly<KfOoEventSequenceEndForKavun>(object)) &&
        HasChildOfExactClass(destination, object->GetTypeInfo()))
        return CopyPasteError::SingleInstanceExists;
    switch (Utils::LookUpDropRule(object, destination)) {
    case 1:
    case 3:
        return CopyPasteError::None;
    case 2:
        if (IsExactly<KfOoTaven>(object) &&
            (IsTavenFolder(destination) || IsExactly<KfOoCategory>(destination) ||
             IsExactly<KfOoCueSynthCue>(destination) || IsExactly<KfOoCueSynthTrack>(destination) ||
             IsExactly<KfOoCueSynthSubSynth>(destination)))
            return CopyPasteError::None;
        return CopyPasteError::CannotPaste;
    default:
        return CopyPasteError::CannotPaste;
    }
}

bool CanCopyObjects(const std::vector<Selka2Object*>& objects, ErrorCallback callback)
{
    for (Selka2Object* object : objects) {
        const auto* base = dynamic_cast<const KfOoBase*>(object);
        bool copyable = base && base->CanCopy() && base->CanDuplicate();
        for (Selka2Object* at = object ? object->GetParent() : nullptr; copyable && at; at = at->GetParent()) {
            if (dynamic_cast<const KfOoTaven*>(at))
                copyable = false;
        }
        if (!copyable) {
            if (callback)
                callback(CopyPasteError::CannotCopy, ErrorText(CopyPasteError::CannotCopy, object));
            return false;
        }
    }
    return true;
}

bool CanPasteObjects(std::vector<Selka2Object*> objects, Selka2Object* destination, const ErrorCallback& callback)
{
    for (Selka2Object* object : objects) {
        const CopyPasteError error = CheckPasteObject(object, destination);
        if (error == CopyPasteError::None)
            continue;
        if (callback)
            callback(error, ErrorText(error, object));
        return false;
    }
    return true;
}

std::vector<Selka2Object*> TryPasteObject(Selka2Object* destination, const std::vector<ObjectRecord>& records,
                                          KfCoreManager* coreManager, Core::ComponentBase* sender,
                                          ErrorCallback callback, bool besideSameClass)
{
    if (!destination || !coreManager)
        return {};
    const int clipboardMode = coreManager->GetClipboardMode();
    for (const ObjectRecord& record : records) {
        if (!IsRecordValid(record)) {
            if (callback)
                callback(CopyPasteError::RememberedObjectGone,
                         ErrorText(CopyPasteError::RememberedObjectGone, record.object, clipboardMode, record.path));
            return {};
        }
    }
    Selka2Object* insertBefore = nullptr;
    if (besideSameClass && !IsExactly<KfOoCueFolder>(destination) && !IsExactly<KfOoCueSheetFolder>(destination)) {
        for (const ObjectRecord& record : records) {
            const bool sameClass = record.object->GetTypeInfo() == destination->GetTypeInfo();
            const bool bothTargetConfigs = dynamic_cast<KfOoTargetConfigBase*>(record.object) &&
                                           dynamic_cast<KfOoTargetConfigBase*>(destination);
            const bool bothEvents =
                dynamic_cast<KfOoEventBase*>(record.object) && dynamic_cast<KfOoEventBase*>(destination);
            if (!sameClass && !bothTargetConfigs && !bothEvents)
                continue;
            Selka2Object* parent = destination->GetParent();
            if (!parent)
                return {};
            insertBefore = IsExactly<KfOoTavenControl>(destination) ? nullptr : destination->GetNextSibling();
            destination = parent;
            break;
        }
    }
    std::vector<Selka2Object*> objects;
    objects.reserve(records.size());
    for (const ObjectRecord& record : records)
        objects.push_back(record.object);
    if (!CanPasteObjects(objects, destination, callback))
        return {};

    const int mode = clipboardMode == 1 ? Utils::kDropModeCopy
                     : clipboardMode == 2 ? Utils::kDropModeMove
                                          : Utils::kDropModeDrop;
    std::vector<Selka2Object*> pasted;
    {
        coreManager->BeginUpdate("Paste Objects");
        UpdateGroupGuard close(coreManager);
        pasted = Utils::DropObjects(coreManager, objects, destination, insertBefore, mode, 0, sender);
    }
    if (mode == Utils::kDropModeCopy && !pasted.empty()) {
        coreManager->SetSelectedObjects(pasted, sender);
        coreManager->SendLogs(sender, KfLogDetail, "copyPasteUtil_TryPasteObject " + std::to_string(pasted.size()));
    }
    return pasted;
}

} // namespace CopyPasteUtil

namespace Utils {

std::vector<Selka2Object*> DuplicateObject(KfCoreManager* coreManager, std::vector<KfOoBase*> objects,
                                           Core::ComponentBase* sender)
{
    std::vector<Selka2Object*> result;
    if (objects.empty() || !coreManager)
        return result;
    const CopyPasteUtil::ErrorCallback logError = [coreManager](CopyPasteError error, const std::string& text) {
        if (error != CopyPasteError::None)
            coreManager->SendLogs(nullptr, KfLogError, text);
    };
    std::vector<Selka2Object*> plain(objects.begin(), objects.end());
    if (!CopyPasteUtil::CanCopyObjects(plain, logError))
        return result;
    // Groups in the order their parents first appear, so the result does not
    // depend on addresses.
    std::vector<std::pair<Selka2Object*, std::vector<CopyPasteUtil::ObjectRecord>>> groups;
    for (Selka2Object* object : plain) {
        Selka2Object* parent = object->GetParent();
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == parent; });
        if (group == groups.end()) {
            groups.emplace_back(parent, std::vector<CopyPasteUtil::ObjectRecord>{});
            group = std::prev(groups.end());
        }
        group->second.push_back(CopyPasteUtil::MakeRecord(object));
    }
    coreManager->BeginUpdate("Duplicate Objects");
    UpdateGroupGuard close(coreManager);
    for (const auto& [parent, records] : groups) {
        if (!parent)
            continue;
        const std::vector<Selka2Object*> pasted =
            CopyPasteUtil::TryPasteObject(parent, records, coreManager, sender, logError, false);
        result.insert(result.end(), pasted.begin(), pasted.end());
    }
    return result;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
