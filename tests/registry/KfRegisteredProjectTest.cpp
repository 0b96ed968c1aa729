#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/support/FixturePath.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

namespace {

class RegisteredProjectTest : public QivTest::KfMetaTest {
protected:
    template <class Visit>
    static void ForEachObject(Selka2Object* object, Visit&& visit)
    {
        visit(object);
        for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
            ForEachObject(child, visit);
    }
};

} // namespace

// registry/project_registered_classes.xml: one object of every class whose
// fields are registered, each field at a value other than its default where
// the class has one, with references between them. The enumerations shared
// with other classes are stored as numbers, which reads whether or not their
// tables are registered.
TEST_F(RegisteredProjectTest, ProjectOfEveryRegisteredClassSavesAndReloadsUnchanged)
{
    QivTest::ReadFile fixture(QivTest::ReadFileBytes(QivTest::FixturePath("registry/project_registered_classes.xml")));
    Selka2Object* top = fixture.Top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(fixture.Reports(), "");

    // Every attribute of the file is a registered field of its object.
    std::set<std::string> classes;
    ForEachObject(top, [&](Selka2Object* object) {
        classes.insert(QivTest::ShortClassNames({object->GetTypeInfo()}).front());
        EXPECT_TRUE(object->GetExtraAttributes().empty()) << object->GetPath();
    });
    for (const char* name :
         {"KfOoBase", "KfOoBaseFolder", "KfOoTaven", "KfOoTavenControl", "KfOoTavenControlFolder", "KfOoTavenGraph",
          "KfOoTavenLink", "KfOoTavenPoint", "KfOoKsfgUserFile", "KfOoKsfgUserSelka", "KfOoKsfgUserSelkaGroup",
          "KfOoKestoForgeV2Root", "KfOoBasePreset", "KfOoBasePresetFolder", "KfOoBeatSyncTrack", "KfOoBeatSyncParam",
          "KfOoBlock", "KfOoBlockDest", "KfOoBlockDestFolder", "KfOoBookMark", "KfOoCategory", "KfOoCategoryFolder",
          "KfOoCategoryGroup"})
        EXPECT_EQ(classes.count(name), 1u) << name;

    // Enumerations are read by name.
    auto* taven = dynamic_cast<KfOoTaven*>(
        Qivx::Selka::FindObjectByPath(top, "/KestoForge/Global/Categories/Voices/Dialogue/Duck"));
    ASSERT_NE(taven, nullptr);
    EXPECT_EQ(taven->GetTavenActionType(), TavenActionType::Random);
    EXPECT_EQ(taven->GetModulationTriggerType(), ModulationTriggerType::Key);
    auto* intro = dynamic_cast<KfOoBlock*>(Qivx::Selka::FindObjectByPath(top, "/KestoForge/Cue/Intro"));
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->GetBlockTransitionMode(), KfOoBlock::BlockTransitionMode::Relative);

    std::string first;
    ASSERT_TRUE(QivTest::XmlRoundTrip(top, &first));
    QivTest::ReadFile reloaded(first);
    ASSERT_NE(reloaded.Top(), nullptr);
    EXPECT_EQ(reloaded.Reports(), "");
    EXPECT_EQ(QivTest::WrittenFile(reloaded.Top()), first);
}
