#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfRegisterAllClasses.h"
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

// registry/project_registered_*.xml: together, one object of every class
// of the start-up table, each field at a value other than its
// default where the class has one, with references between them. Each family
// of registrations adds a file. The enumerations shared with other classes
// are stored as numbers, which reads whether or not their tables are
// registered.
static std::vector<std::string> RegisteredProjectFiles()
{
    std::vector<std::string> files;
    const QDir folder(QString::fromStdString(QivTest::FixturePath("registry")));
    for (const QString& name : folder.entryList({"project_registered_*.xml"}, QDir::Files, QDir::Name))
        files.push_back(folder.filePath(name).toStdString());
    return files;
}

TEST_F(RegisteredProjectTest, ProjectsOfEveryRegisteredClassSaveAndReloadUnchanged)
{
    std::set<std::string> classes;
    for (const std::string& path : RegisteredProjectFiles()) {
        SCOPED_TRACE(path);
        QivTest::ReadFile fixture(QivTest::ReadFileBytes(path));
        Selka2Object* top = fixture.Top();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(fixture.Reports(), "");

        // Every attribute of the file is a registered field of its object.
        ForEachObject(top, [&](Selka2Object* object) {
            classes.insert(QivTest::ShortClassNames({object->GetTypeInfo()}).front());
            EXPECT_TRUE(object->GetExtraAttributes().empty()) << object->GetPath();
        });

        std::string first;
        ASSERT_TRUE(QivTest::XmlRoundTrip(top, &first));
        QivTest::ReadFile reloaded(first);
        ASSERT_NE(reloaded.Top(), nullptr);
        EXPECT_EQ(reloaded.Reports(), "");
        EXPECT_EQ(QivTest::WrittenFile(reloaded.Top()), first);
    }

    using Qivx::Zel2::QivKestoForge::KfObjects::Metas::GetRegistrationCalls;
    for (const auto& call : GetRegistrationCalls()) {
        if (!Qivx::GetClassTypeInfo(call.type()).IsInterface()) {
            const std::string name = QivTest::ShortClassNames({call.type()}).front();
            EXPECT_EQ(classes.count(name), 1u) << name << " is in no registered-project fixture";
        }
    }
}

TEST_F(RegisteredProjectTest, EnumerationsAreReadByName)
{
    QivTest::ReadFile fixture(QivTest::ReadFileBytes(QivTest::FixturePath("registry/project_registered_classes.xml")));
    Selka2Object* top = fixture.Top();
    ASSERT_NE(top, nullptr);
    auto* taven = dynamic_cast<KfOoTaven*>(
        Qivx::Selka::FindObjectByPath(top, "/KestoForge/Global/Categories/Voices/Dialogue/Duck"));
    ASSERT_NE(taven, nullptr);
    EXPECT_EQ(taven->GetTavenActionType(), TavenActionType::Random);
    EXPECT_EQ(taven->GetModulationTriggerType(), ModulationTriggerType::Key);
    auto* intro = dynamic_cast<KfOoBlock*>(Qivx::Selka::FindObjectByPath(top, "/KestoForge/Cue/Intro"));
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->GetBlockTransitionMode(), KfOoBlock::BlockTransitionMode::Relative);
}

// Large trees are written on several threads, which only read the tree:
// every registered class, many times over with references between the
// copies, must give the file one thread gives.
TEST_F(RegisteredProjectTest, LargeProjectsWriteTheSameOnEveryThreadCount)
{
    for (const std::string& path : RegisteredProjectFiles()) {
        SCOPED_TRACE(path);
        // The top object's children, repeated inside it.
        const std::string text = QivTest::ReadFileBytes(path);
        const std::size_t topStart = text.find("<Selka ", text.find("<SelkaTree"));
        const std::size_t innerStart = text.find('>', topStart) + 1;
        const std::size_t innerEnd = text.rfind("</Selka>", text.find("</SelkaTree>"));
        ASSERT_NE(topStart, std::string::npos);
        if (text[innerStart - 2] == '/')
            continue;
        const std::string inner = text.substr(innerStart, innerEnd - innerStart);
        std::size_t objects = 0;
        for (std::size_t at = inner.find("<Selka "); at != std::string::npos; at = inner.find("<Selka ", at + 1))
            ++objects;
        std::string large = text.substr(0, innerStart);
        for (std::size_t copy = 0; copy < std::max<std::size_t>(2, 3000 / std::max<std::size_t>(objects, 1)); ++copy)
            large += inner;
        large += text.substr(innerEnd);

        QivTest::ReadFile fixture(large);
        ASSERT_NE(fixture.Top(), nullptr);
        QTemporaryDir folder;
        auto write = [&](unsigned threads) {
            const std::string file = folder.path().toStdString() + "/" + std::to_string(threads) + ".xml";
            Qivx::Selka::Selka2XmlSerializer writer(nullptr);
            writer.SetThreads(threads);
            EXPECT_TRUE(writer.Serialize(file, fixture.Top()));
            return QivTest::ReadFileBytes(file);
        };
        const std::string one = write(1);
        EXPECT_EQ(write(8), one);
    }
}

}  // namespace
