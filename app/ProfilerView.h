#pragma once

#include <QString>

#include "project/core/KfCoreComponent.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// Starts the profiler program beside this one as a process of its own,
// detached, when a component asks for it by a common event: 33 without an
// address, 34 for the local machine's default port, 35 with the address and
// port the event carries. The two programs share nothing but the
// profiler's command line. Its boxes go through the core manager's prompt.
class ProfilerView : public KfCore::KfCoreComponent {
public:
    static constexpr int kStartProfiler = 33;
    static constexpr int kStartLocalProfiler = 34;
    static constexpr int kStartProfilerAt = 35;

    explicit ProfilerView(KfCore::KfCoreManager* coreManager);
    ~ProfilerView() override;

    std::string GetName() const override { return "ProfilerView"; }
    void SetName(const std::string&) override {}
    const TypeInfo& GetTypeInfo() const override;

    void OnCommonEvent(Core::ComponentBase* sender, KfCore::KfCommonEventArgs* event) override;

    bool StartProfiler();
    // Empty texts leave their option out. True when the process started.
    bool StartProfilerProcess(const QString& address, const QString& port);

    // Where the profiler program is looked for: the program's own folder,
    // which start-up makes the current one.
    static QString ProfilerProgramPath();

private:
    KfCore::KfCoreManager* coreManager_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
