#include "app/CommandlineBuildManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include <QTemporaryDir>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectWatcher.h"
#include "project/KfProjectManagementComponent.h"
#include "project/core/KfCoreManager.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::QivKestoForge;
using Qivx::Selka::Selka2Object;

// Counts the destructions of the nodes it was given.
class TreeDestructions : public Qivx::Selka::Selka2ObjectWatcher {
public:
    void Watch(Selka2Object* root)
    {
        std::vector<Selka2Object*> pending{root};
        while (!pending.empty()) {
            Selka2Object* node = pending.back();
            pending.pop_back();
            nodes_.insert(node);
            for (Selka2Object* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
                pending.push_back(child);
        }
        Qivx::Selka::AddObjectWatcher(this);
        watching_ = true;
    }
    ~TreeDestructions() { Stop(); }
    void Stop()
    {
        if (watching_)
            Qivx::Selka::RemoveObjectWatcher(this);
        watching_ = false;
    }
    void OnObjectDestroyed(const Selka2Object* node) override
    {
        if (nodes_.count(node) != 0)
            ++destroyed_;
    }
    std::size_t Nodes() const { return nodes_.size(); }
    std::size_t Destroyed() const { return destroyed_; }

private:
    std::unordered_set<const Selka2Object*> nodes_;
    std::size_t destroyed_ = 0;
    bool watching_ = false;
};

// A run's end takes its project's tree apart, unless the process ends after
// the run: the tree is then left to the exit, whole, and in no manager.
TEST(CommandlineRunEnd, TheProjectGoesAtTheRunsEndUnlessTheProcessEndsAfterIt)
{
    QivTest::InitializeMetaOnce();
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    for (const bool processEnds : {false, true}) {
        SCOPED_TRACE(processEnds ? "the process ends after the run" : "the process goes on");
        QTemporaryDir work;
        const fs::path root(work.path().toStdString());
        fs::copy(fs::path(fixtures ? fixtures : "tests/fixtures") / "../../examples/SampleGame", root / "SampleGame",
                 fs::copy_options::recursive);
        KfCore::KfCoreManager core;
        KfCore::KfProjectManageComponent projectManagement;
        core.Initialize();
        core.RegisterComponent(&projectManagement);
        TreeDestructions destructions;
        {
            CommandlineBuildManager run(&core, root.string());
            if (processEnds)
                run.SetProcessEndsAfterRun();
            // The last moment the project is loaded.
            run.SetRunEnd([&] {
                destructions.Watch(run.GetProjectRoot());
                return true;
            });
            run.Run({"SampleGame/SampleGame.ksfgproject", "-workunitall", "-nobuild"});
            destructions.Stop();
            EXPECT_EQ(run.GetExitCode(), 0);
        }
        EXPECT_GT(destructions.Nodes(), 100u);
        EXPECT_EQ(destructions.Destroyed(), processEnds ? 0u : destructions.Nodes());
        EXPECT_EQ(core.GetRootObject(), nullptr);
        core.UnregisterComponent(&projectManagement);
        core.Shutdown();
    }
}

} // namespace
