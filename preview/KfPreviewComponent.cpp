#include "preview/KfPreviewComponent.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "editing/KfCacheCleaning.h"
#include "framework/components/NotifyEventArgs.h"
#include "framework/components/UpdateObjectData.h"
#include "framework/utilities/FileUtility.h"
#include "preview/KfPreviewCodes.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewUpdateCore.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr int kProjectCreated = 2;
constexpr int kProjectLoading = 3;
constexpr int kProjectLoaded = 4;
constexpr int kProjectClosing = 7;
constexpr int kProjectRemoved = 8;
constexpr int kIncludingWorkUnits = 24;
constexpr int kWorkUnitsIncluded = 25;
constexpr int kUpdateIntervalMs = 50;
constexpr const char* kCacheQuestion = "Delete Cache File";

bool Exactly(const Selka::Selka2Object* object, const TypeInfo& type)
{
    return object != nullptr && object->GetTypeInfo() == type;
}

// Handled with the MIDI channels returned to their defaults first.
constexpr int kResetMidiChannels = 107;

// Codes a command-line program handles without an open project.
bool HandledWithoutProject(int code)
{
    return code == 34 || code == 108 || code == KfPreviewCode::kStopInGamePreview || code == 94 || code == 95;
}

} // namespace

KfPreviewComponent::KfPreviewComponent() : manager_(std::make_unique<KfPreviewManager>(this))
{
    manager_->AddListener(this);
}

KfPreviewComponent::~KfPreviewComponent()
{
    if (KfCoreManager* core = CoreManager())
        core->SendLogs(nullptr, 2,
                       QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString() +
                           " KfPreviewComponent::destructor");
    timer_.reset();
    manager_->RemoveListener(this);
    manager_.reset();
}

const TypeInfo& KfPreviewComponent::GetTypeInfo() const { return TypeInfoOf<KfPreviewComponent>(); }

KfCoreManager* KfPreviewComponent::CoreManager() const { return dynamic_cast<KfCoreManager*>(GetManager()); }

void KfPreviewComponent::SetComponentManager(Core::ComponentManager* manager)
{
    KfCoreComponent::SetComponentManager(manager);
    manager_->SetCoreManager(CoreManager());
    // The periodic update runs whenever the main thread's event loop does.
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && timer_ == nullptr && QThread::currentThread() == application->thread()) {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { DeliverReports(); });
        timer_->start(kUpdateIntervalMs);
    }
}

template <class F>
void KfPreviewComponent::OnMainThread(F&& report)
{
    // At once on the main thread, queued to its event loop from any other.
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        report();
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [alive = std::weak_ptr<const bool>(alive_), report = std::forward<F>(report)]() mutable {
            if (alive.lock() != nullptr)
                report();
        },
        Qt::AutoConnection);
}

void KfPreviewComponent::DeliverReports()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() == application->thread())
        QCoreApplication::sendPostedEvents(application, QEvent::MetaCall);
    manager_->Update();
}

// --- Reports of the manager ----------------------------------------------------------

void KfPreviewComponent::OnCommonEventArgs(const KfCommonEventArgs& event)
{
    OnMainThread([this, code = event.GetCode(), object = event.GetPayload(), values = event.GetValues()] {
        if (KfCoreManager* core = CoreManager()) {
            KfCommonEventArgs copy(code, values);
            (void)object;
            core->NotifyCommonArgs(this, &copy);
        }
    });
}

void KfPreviewComponent::OnCommonEventWithText(std::int32_t code, Selka::Selka2Object* object,
                                               const std::vector<std::string>& texts)
{
    OnMainThread([this, code, object, texts] {
        if (KfCoreManager* core = CoreManager()) {
            KfEventTextRecord record(texts.size() > 0 ? texts[0] : std::string(),
                                     texts.size() > 1 ? texts[1] : std::string());
            core->NotifyCommonWithRecord(this, code, object, record);
        }
    });
}

void KfPreviewComponent::OnCommonEvent(std::int32_t code, Selka::Selka2Object* object)
{
    OnMainThread([this, code, object] {
        if (KfCoreManager* core = CoreManager())
            core->NotifyCommon(this, code, object);
    });
}

void KfPreviewComponent::OnLog(std::int32_t level, std::string text)
{
    OnMainThread([this, level, text = std::move(text)] {
        if (KfCoreManager* core = CoreManager())
            core->SendLogs(this, level, text);
    });
}

void KfPreviewComponent::OnProgress(const KfProgressEventArgs& progress)
{
    OnMainThread([this, kind = progress.GetCode(), text = progress.GetMessage(), first = progress.GetCounter(0),
                  second = progress.GetCounter(1), third = progress.GetCounter(2)] {
        if (KfCoreManager* core = CoreManager())
            core->NotifyProgress(this, new KfProgressEventArgs(kind, text, first, second, third));
    });
}

void KfPreviewComponent::OnPreviewEvent(const KfPreviewEventArgs& event)
{
    OnMainThread([this, event] {
        if (KfCoreManager* core = CoreManager()) {
            KfPreviewEventArgs copy = event;
            core->Notify(this, &copy);
        }
    });
}

void KfPreviewComponent::OnPreviewValue(std::int32_t code, const Selka::Selka2Variant& value)
{
    OnMainThread([this, code, value] {
        if (KfCoreManager* core = CoreManager()) {
            KfPreviewEventArgs event(code);
            event.values.push_back(value);
            core->Notify(this, &event);
        }
    });
}

void KfPreviewComponent::OnPreviewObject(std::int32_t code, Selka::Selka2Object* object)
{
    OnMainThread([this, code, object] {
        if (KfCoreManager* core = CoreManager())
            core->NotifyPreviewWithData(this, code, object);
    });
}

void KfPreviewComponent::OnPreviewCode(std::int32_t code)
{
    OnMainThread([this, code] {
        if (KfCoreManager* core = CoreManager())
            core->NotifyPreview(this, code);
    });
}

void KfPreviewComponent::OnPreviewerStatus(std::int32_t code, const KfPreviewerStatus& status)
{
    // The values of this moment, not of when the main thread runs it.
    OnMainThread([this, code, status] {
        if (KfCoreManager* core = CoreManager()) {
            KfPreviewerStatus copy = status;
            core->NotifyPreview4(this, code, &copy);
        }
    });
}

void KfPreviewComponent::OnPreviewObjects(std::int32_t code, const KfPreviewBinaryList& binaries)
{
    OnMainThread([this, code, binaries] {
        if (KfCoreManager* core = CoreManager()) {
            KfPreviewBinaryList copy = binaries;
            core->NotifyPreview4(this, code, &copy);
        }
    });
}

// --- Object events -------------------------------------------------------------------

void KfPreviewComponent::OnSelectedObjects(Core::ComponentBase* sender, Core::SelectedObjectsEventArgs* args)
{
    if (sender != this && previewEnabled_ && args != nullptr)
        manager_->updateCore->ApplySelection(*args);
}

void KfPreviewComponent::OnCreateObjects(Core::ComponentBase* sender, Core::CreateObjectsEventArgs* args)
{
    if (sender != this && previewEnabled_ && args != nullptr)
        manager_->updateCore->ApplyCreatedObjects(*args);
}

void KfPreviewComponent::OnDeletingObjects(Core::ComponentBase*, Core::DeletingObjectsEventArgs* args)
{
    // Also when this component deletes: a work unit going takes its
    // binaries with it.
    if (!previewEnabled_ || args == nullptr)
        return;
    for (const Core::ObjectParentPair& entry : args->GetObjects())
        if (Exactly(entry.first, StaticTypeInfoOf<KfOoWorkUnit>())) {
            manager_->CleanPreviewer(true);
            return;
        }
}

void KfPreviewComponent::OnDeleteObjects(Core::ComponentBase* sender, Core::DeleteObjectsEventArgs* args)
{
    if (sender != this && previewEnabled_ && args != nullptr)
        manager_->updateCore->ApplyDeletedObjects(*args);
}

void KfPreviewComponent::OnMoveObjects(Core::ComponentBase* sender, Core::MoveObjectsEventArgs* args)
{
    if (sender != this && previewEnabled_ && args != nullptr && !args->GetMoves().empty())
        manager_->updateCore->ApplyMovedObjects(*args);
}

void KfPreviewComponent::OnUpdateObjects(Core::ComponentBase* sender, Core::UpdateObjectsEventArgs* args)
{
    if (sender == this || !previewEnabled_ || args == nullptr || args->GetUpdates().empty())
        return;
    const Core::UpdateObjectData& first = args->GetUpdates().front();
    if (first.GetValueType() == StaticTypeInfoOf<KfOoKestoForgeV2Root>())
        return;
    if (first.GetFieldName() == "KeyCode" || first.GetFieldName() == "EncryptionKeyType")
        ClearCachesForKeyChange(first.GetObject());
    manager_->updateCore->ApplyFieldChanges(args->GetUpdates());
}

void KfPreviewComponent::ClearCachesForKeyChange(Selka::Selka2Object* owner)
{
    KfCoreManager* core = CoreManager();
    Selka::Selka2Object* root = manager_->GetRootObject();
    KfOoProjectV2* project = nullptr;
    std::vector<KfOoCueSheet*> cueSheets;
    if (auto* ownProject = dynamic_cast<KfOoProjectV2*>(owner)) {
        project = ownProject;
        for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root))
            for (KfOoCueSheet* cueSheet : CollectChildrenOfExactType<KfOoCueSheet>(unit, true))
                cueSheets.push_back(cueSheet);
    } else if (auto* cueSheet = dynamic_cast<KfOoCueSheet*>(owner)) {
        project = FindProject(root, false);
        cueSheets.push_back(cueSheet);
    }
    if (!cueSheets.empty() && core != nullptr) {
        core->SendLogs(this, 0, "Automatically clears the cache because the encryption key has changed.");
        std::vector<KfOoTargetConfigBase*> targets = CollectChildrenDerived<KfOoTargetConfigBase>(root, true);
        std::vector<KfOoLanguageSetting*> languages = CollectChildrenDerived<KfOoLanguageSetting>(root, true);
        // Caches made with the old key would give wrong output, so the
        // console answers this question Yes; it is logged with its answer.
        auto* console = dynamic_cast<KfLoggedQuestionPrompt*>(&core->GetPrompt());
        if (console != nullptr)
            console->SetYesTitle(kCacheQuestion);
        Utils::DeleteCacheFilesOfCueSheets(core, targets, languages, cueSheets);
        if (console != nullptr)
            console->SetYesTitle({});
    }
    if (project != nullptr && !project->GetProjectFilePath().empty()) {
        const std::string cache = SprockQt::FileUtility::GetDirectoryPath(project->GetProjectFilePath()) + "/" +
                                  GetProjectBaseName(project->GetProjectFilePath()) + "_Cache";
        const std::string previewCache = cache + "/PreviewCache";
        const QFileInfo entry(QString::fromStdString(previewCache));
        // Only the project's own preview cache goes; a link there is removed
        // as a link and its target stays.
        if (entry.isSymLink() || entry.isDir()) {
            if (!Utils::DeleteCleanEntry(previewCache) && core != nullptr)
                core->SendLogs(this, 3, "Failed to delete the preview cache \"" + previewCache + "\".");
        } else if (entry.exists() && core != nullptr) {
            core->SendLogs(this, 3, "Not deleted, not a preview cache folder: \"" + previewCache + "\".");
        }
    }
    manager_->UnloadAllKcbs(true);
    manager_->UnregisterKcf(true);
}

// --- Common and preview events -------------------------------------------------------

void KfPreviewComponent::OnCommonEvent(Core::ComponentBase*, KfCommonEventArgs* event)
{
    if (event == nullptr)
        return;
    switch (event->GetCode()) {
    case kProjectCreated:
    case kProjectLoaded:
        previewEnabled_ = true;
        manager_->CacheProjectObjects();
        manager_->RefreshProjectSettings();
        break;
    case kProjectLoading:
    case kProjectRemoved:
        manager_->CleanManagerParameters();
        previewEnabled_ = false;
        break;
    case kProjectClosing:
        if (manager_->IsInGameConnection()) {
            KfPreviewEventArgs stop(KfPreviewCode::kStopInGamePreview);
            manager_->updateCore->PreviewMessage(this, nullptr, &stop);
        }
        manager_->CleanPreviewer(true);
        manager_->ForgetProjectObjects();
        previewEnabled_ = false;
        break;
    case kIncludingWorkUnits:
    case kWorkUnitsIncluded: {
        manager_->StopAll();
        manager_->UnloadAllKcbs(true);
        std::lock_guard<std::recursive_mutex> lock(manager_->statusMutex);
        manager_->statusChanged = true;
        break;
    }
    default:
        break;
    }
}

void KfPreviewComponent::OnPreview(Core::ComponentBase* sender, KfPreviewEventArgs* event)
{
    if (event == nullptr || sender == this)
        return;
    // This program always runs in command-line mode.
    if (!previewEnabled_ && !HandledWithoutProject(event->GetCode()))
        return;
    DeliverReports();
    if (event->GetCode() == kResetMidiChannels)
        manager_->ResetMidiChannels();
    manager_->updateCore->PreviewMessage(this, sender, event);
    DeliverReports();
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
