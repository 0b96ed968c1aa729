#include "registry/metadata/MetaKfOoEncodeJob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoEncodeJob.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::kGetterOnly;
using QivTest::kOmitOnly;
using QivTest::kSaved;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

namespace {

// A step writes its "Enable" always; the job writes nothing of its own.
const QivTest::KfClassKeysRows kEncodeJobKeys{
    {&TypeInfoOf<KfOoEncodeJob>, {}},
    {&TypeInfoOf<KfOoEncodeJobParamBase>, {"Enable"}},
    {&TypeInfoOf<KfOoEncodeJobParamInsertSilenceIntro>, {"Enable"}},
    {&TypeInfoOf<KfOoEncodeJobParamInsertSilenceOutro>, {"Enable"}},
    {&TypeInfoOf<KfOoEncodeJobParamTrim>, {"Enable"}},
};

class MetaKfOoEncodeJobTest : public QivTest::KfMetaTest {
protected:
    static std::vector<std::string> Bases(const Qivx::TypeInfo& type)
    {
        return QivTest::ShortClassNames(Qivx::GetClassTypeInfo(type).GetRecord().baseTypes);
    }
};

std::string JobFile(const std::string& attributes, const std::string& children = "")
{
    return QivTest::ProjectFile("<Selka SelkaName=\"Job\" " + attributes +
                                " SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoEncodeJob\">" + children + "</Selka>");
}

TEST_F(MetaKfOoEncodeJobTest, EncodeJobFamilyMatchesItsRows)
{
    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoEncodeJob>(), {{"KwbId_Memory", Qivx::TypeInfoOfUInt(), kOmitOnly},
                                                         {"KwbId_Stream", Qivx::TypeInfoOfUInt(), kOmitOnly}});
    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoEncodeJobParamBase>(),
                           {{"ParamType", TypeInfoOf<EncodeJobParamType>(), kGetterOnly},
                            {"Enable", Qivx::TypeInfoOfBool(), kSaved}});
    for (const Qivx::TypeInfo& silence :
         {TypeInfoOf<KfOoEncodeJobParamInsertSilenceIntro>(), TypeInfoOf<KfOoEncodeJobParamInsertSilenceOutro>()}) {
        QivTest::ExpectOwnKeys(silence, {{"SilenceSamples", Qivx::TypeInfoOfUInt(), kSavedOmit, "0 .. 2147483646"}});
        EXPECT_EQ(Bases(silence), (std::vector<std::string>{"KfOoEncodeJobParamBase", "KfOoBase"}));
    }
    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoEncodeJobParamTrim>(),
                           {{"StartPosition", Qivx::TypeInfoOfUInt(), kSavedOmit, "0 .. 2147483646"}});

    EXPECT_EQ(Bases(TypeInfoOf<KfOoEncodeJob>()), (std::vector<std::string>{"KfOoBase", "IKfOoTom"}));
    EXPECT_EQ(Bases(TypeInfoOf<KfOoEncodeJobParamBase>()), std::vector<std::string>{"KfOoBase"});
    EXPECT_EQ(Bases(TypeInfoOf<KfOoEncodeJobParamTrim>()),
              (std::vector<std::string>{"KfOoEncodeJobParamBase", "KfOoBase"}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<EncodeJobParamType>()),
              (std::vector<std::string>{"0 InsertSilenceIntro", "1 InsertSilenceOutro", "2 Trim"}));
    // A trim step is never offered for creation, so it has no display texts.
    EXPECT_EQ(QivTest::CreateEntries(TypeInfoOf<KfOoEncodeJob>()),
              (std::vector<std::string>{"KfOoEncodeJobParamInsertSilenceIntro",
                                        "KfOoEncodeJobParamInsertSilenceOutro"}));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoEncodeJob>()),
              (std::vector<std::string>{
                  "LocalizeText \"Encode Job\"",
                  "ObjectDisplay 181 100 \"Encode Job\" \"\"",
                  "DragDrop 71",
                  "ListDisplay KfOoWaveform",
                  "Create KfOoEncodeJobParamInsertSilenceIntro \"Create Encode Job Parameter(InsertSilence-Intro)\" "
                  "kind=-1 group=1 limit=1 true true",
                  "Create KfOoEncodeJobParamInsertSilenceOutro \"Create Encode Job Parameter(InsertSilence-Outro)\" "
                  "kind=-1 group=1 limit=1 true true",
                  "LinkedField 2 KfOoCueSynthWaveform false [EncodeJob] 3 0",
                  "PreviewCreate 12",
                  "PreviewDelete 8",
                  "PreviewMove 12",
                  "PreviewParamChange 2060",
              }));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoEncodeJobParamTrim>()),
              (std::vector<std::string>{"DragDrop 72", "ListDisplay KfOoWaveform", "CategoryDisplay 36"}));
}

TEST_F(MetaKfOoEncodeJobTest, WaveBankIdsAreReadFromAFileButNeverWritten)
{
    QivTest::ReadFile file(JobFile(R"(KwbId_Memory="3" KwbId_Stream="4")"));
    auto* job = dynamic_cast<KfOoEncodeJob*>(file.Top());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(file.Reports(), "");
    EXPECT_EQ(job->GetKwbId_Memory(), 3u);
    EXPECT_EQ(job->GetKwbId_Stream(), 4u);
    const std::string written = QivTest::WrittenElement(job);
    EXPECT_FALSE(QivTest::WritesAttribute(written, "KwbId_Memory")) << written;
    EXPECT_FALSE(QivTest::WritesAttribute(written, "KwbId_Stream")) << written;
}

TEST_F(MetaKfOoEncodeJobTest, StepTypeComesFromTheStepAloneAndSamplesAreWrittenWhenSet)
{
    // Each step names a type other than its own in the file.
    const std::string steps =
        R"(<Selka SelkaName="Intro" ParamType="Trim" SilenceSamples="0" )"
        R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamInsertSilenceIntro"/>)"
        R"(<Selka SelkaName="Outro" ParamType="Trim" SilenceSamples="480" )"
        R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamInsertSilenceOutro"/>)"
        R"(<Selka SelkaName="Trim" ParamType="InsertSilenceIntro" StartPosition="64" Enable="False" )"
        R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamTrim"/>)";
    QivTest::ReadFile file(JobFile("", steps));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(file.Reports(), "");
    struct Case {
        const char* written;
        EncodeJobParamType type;
    };
    const Case cases[] = {
        {R"(<Selka SelkaName="Intro" Enable="True" )"
         R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamInsertSilenceIntro"/)",
         EncodeJobParamType::InsertSilenceIntro},
        {R"(<Selka SelkaName="Outro" Enable="True" SilenceSamples="480" )"
         R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamInsertSilenceOutro"/)",
         EncodeJobParamType::InsertSilenceOutro},
        {R"(<Selka SelkaName="Trim" Enable="False" StartPosition="64" )"
         R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamTrim"/)",
         EncodeJobParamType::Trim},
    };
    const Qivx::Reflection::Field& paramType =
        Qivx::GetClassTypeInfo(TypeInfoOf<KfOoEncodeJobParamBase>()).GetField("ParamType");
    Qivx::Selka::Selka2Object* step = file.Top()->GetFirstChild();
    for (const Case& item : cases) {
        ASSERT_NE(step, nullptr);
        SCOPED_TRACE(step->GetName());
        EXPECT_EQ(paramType.GetValue<EncodeJobParamType>(step), item.type);
        EXPECT_EQ(QivTest::WrittenElement(step), item.written);
        // "Enable" of every step is the base's field.
        EXPECT_EQ(&Qivx::GetClassTypeInfo(step->GetTypeInfo()).GetField("Enable"),
                  &Qivx::GetClassTypeInfo(TypeInfoOf<KfOoEncodeJobParamBase>()).GetField("Enable"));
        step = step->GetNextSibling();
    }
}

}  // namespace
