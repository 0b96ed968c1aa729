#include "preview/KfPreviewComponent.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <vector>

#include "preview/KfPreviewCodes.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr int kProjectClosing = 7;
constexpr int kUpdateIntervalMs = 50;

} // namespace

KfPreviewComponent::KfPreviewComponent() : manager_(std::make_unique<KfPreviewManager>(this))
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        receiver_ = std::make_unique<QObject>();
        receiver_->moveToThread(application->thread());
    }
    manager_->AddListener(this);
}

KfPreviewComponent::~KfPreviewComponent()
{
    timer_.reset();
    manager_->RemoveListener(this);
    manager_.reset();
    receiver_.reset();
}

const TypeInfo& KfPreviewComponent::GetTypeInfo() const { return TypeInfoOf<KfPreviewComponent>(); }

KfCoreManager* KfPreviewComponent::CoreManager() const { return dynamic_cast<KfCoreManager*>(GetManager()); }

void KfPreviewComponent::SetComponentManager(Core::ComponentManager* manager)
{
    KfCoreComponent::SetComponentManager(manager);
    manager_->SetCoreManager(CoreManager());
    // The periodic update runs whenever the main thread's event loop does.
    if (receiver_ != nullptr && timer_ == nullptr && QThread::currentThread() == receiver_->thread()) {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { DeliverReports(); });
        timer_->start(kUpdateIntervalMs);
    }
}

template <class F>
void KfPreviewComponent::OnMainThread(F&& report)
{
    if (receiver_ == nullptr || QThread::currentThread() == receiver_->thread()) {
        report();
        return;
    }
    QMetaObject::invokeMethod(receiver_.get(), std::forward<F>(report), Qt::QueuedConnection);
}

void KfPreviewComponent::DeliverReports()
{
    if (receiver_ != nullptr && QThread::currentThread() == receiver_->thread())
        QCoreApplication::sendPostedEvents(receiver_.get(), QEvent::MetaCall);
    manager_->Update();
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
    OnMainThread([this, kind = progress.GetCode(), text = progress.GetMessage()] {
        if (KfCoreManager* core = CoreManager())
            core->NotifyProgress(this, new KfProgressEventArgs(kind, text));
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

void KfPreviewComponent::OnPreviewCode(std::int32_t code)
{
    OnMainThread([this, code] {
        if (KfCoreManager* core = CoreManager())
            core->NotifyPreview(this, code);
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

void KfPreviewComponent::OnCommonEvent(Core::ComponentBase*, KfCommonEventArgs* event)
{
    // No game may be served from a project that goes away.
    if (event != nullptr && event->GetCode() == kProjectClosing && manager_->connected.load())
        manager_->CloseConnection();
}

void KfPreviewComponent::OnPreview(Core::ComponentBase* sender, KfPreviewEventArgs* event)
{
    if (event == nullptr || sender == this)
        return;
    DeliverReports();
    switch (event->GetCode()) {
    case KfPreviewCode::kStartInGamePreview: {
        const auto* texts = static_cast<const std::vector<std::string>*>(event->GetData());
        const bool started = texts != nullptr && texts->size() >= 2 &&
                             manager_->StartInGamePreviewByName((*texts)[0], (*texts)[1]);
        if (!started) {
            manager_->Log(4, "Failed to start in-game preview");
            manager_->NotifyListeners(KfPreviewCode::kInGameStopped);
        }
        event->SetResult(started);
        break;
    }
    case KfPreviewCode::kStopInGamePreview:
        event->SetResult(manager_->StopInGamePreview());
        break;
    default:
        break;
    }
    DeliverReports();
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
