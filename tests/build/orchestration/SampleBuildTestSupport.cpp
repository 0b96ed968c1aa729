#include "tests/build/orchestration/SampleBuildTestSupport.h"

#include "build/convert/KfMakeKcbStageSet.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/encode/EncoderCalls.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfProjectReLink.h"
#include "registry/KfMessageCatalogue.h"
#include "tests/build/orchestration/WorkerTestSupport.h"

namespace QivBuildTest {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
namespace Kcb = KfMakeBinary::KcbItem;

void RelinkSampleMaterials(QivTest::ProjectTestContext& context, Qivx::Selka::Selka2Object* root)
{
    Qivx::Selka::NodeList files;
    Qivx::Selka::CollectChildrenByType(root, files, Qivx::TypeInfoOf<KfOoMaterialInfoFile>(), true, false);
    for (Qivx::Selka::Selka2Object* node : files) {
        auto* file = static_cast<KfOoMaterialInfoFile*>(node);
        auto* materials = Qivx::Selka::FindChildOf<KfOoWaveformFolder>(file);
        ASSERT_NE(materials, nullptr);
        materials->SetSrcFileAbsolutePath(file->GetMaterialRootAbsolutePath());
        KfProjectReLink(&context.Core()).ReLink_FixSrcAbsolutePath(materials);
    }
}

void SampleBuildTest::SetUp()
{
    KfLocalize::MakeLocalizedTexts();
    Qivx::Zel2::Codecs::SetEncoderPluginFolder({});
    Qivx::Zel2::Codecs::LoadEncoderLibraries();
    Kcb::InstallKcbStages();
    root_ = LoadSampleProject(context_, folder_);
    ASSERT_NE(root_, nullptr) << context_.Problems();
    RelinkSampleMaterials(context_, root_);
    if (HasFatalFailure())
        return;
    // The sample's action tracks name their targets by relinks that this
    // load does not run: give each the first cue of its cue sheet.
    for (KfOoCueSynthActionTrack* track : FindChildObjects<KfOoCueSynthActionTrack>(root_, true, true)) {
        auto* sheet = FindParentObject<KfOoCueSheet>(track, false, false);
        const auto cues = FindChildObjects<KfOoCueSynthCue>(sheet, true, false);
        track->SetTargetObject(cues.empty() ? nullptr : cues.front());
        track->SetTargetObjectType(TargetObjectType::Cue);
    }
    out_ = folder_.path().toStdString() + "/out";
    FindChildObject<KfOoUserSettings>(root_, false, false)->SetBuildRootAbsolutePath(out_);
    pc_ = FindChildObject<KfOoTargetConfigPc>(root_, true, false);
    ASSERT_NE(pc_, nullptr);
    sheets_ = FindChildObjects<KfOoCueSheet>(root_, true, false);
    ASSERT_EQ(sheets_.size(), 3u);
}

void SampleBuildTest::TearDown()
{
    Kcb::KfMakeKcbStages::Installed() = {};
    Qivx::Zel2::Codecs::SetEncoderPluginFolder({});
}

} // namespace QivBuildTest
