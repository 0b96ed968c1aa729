#include <gtest/gtest.h>

#include <string>

#include "model/KfOoEncodeJob.h"
#include "tests/model/KfPermissionTable.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using QivTest::AddNode;
using QivTest::OwnedTree;

TEST(KfOoEncodeJobTest, ClassesAllowTheirActions)
{
    QivTest::ExpectPermissions({
        {&KfOoEncodeJob::Create, "D--R"},
        {&KfOoEncodeJobParamBase::Create, "D--R"},
        {&KfOoEncodeJobParamInsertSilenceIntro::Create, "D--R"},
        {&KfOoEncodeJobParamInsertSilenceOutro::Create, "D--R"},
        {&KfOoEncodeJobParamTrim::Create, "D--R"},
    });
}

TEST(KfOoEncodeJobTest, StepsDescribeThemselves)
{
    KfOoEncodeJobParamInsertSilenceIntro intro;
    EXPECT_EQ(intro.GetParamType(), EncodeJobParamType::InsertSilenceIntro);
    EXPECT_TRUE(intro.GetEnable());
    EXPECT_EQ(intro.GetSilenceSamples(), 0u);
    EXPECT_EQ(intro.GetDescriptor(), "intro0");

    KfOoEncodeJobParamInsertSilenceOutro outro;
    EXPECT_EQ(outro.GetParamType(), EncodeJobParamType::InsertSilenceOutro);
    outro.SetSilenceSamples(2205);
    EXPECT_EQ(outro.GetDescriptor(), "outro2205");
    outro.SetSilenceSamples(4294967295u);
    EXPECT_EQ(outro.GetDescriptor(), "outro4294967295");

    KfOoEncodeJobParamTrim trim;
    EXPECT_EQ(trim.GetParamType(), EncodeJobParamType::Trim);
    EXPECT_EQ(trim.GetDescriptor(), "trim0");
    trim.SetStartPosition(512);
    // A disabled step still names itself.
    trim.SetEnable(false);
    EXPECT_EQ(trim.GetDescriptor(), "trim512");

    EXPECT_EQ(KfOoEncodeJobParamBase().GetDescriptor(), "");
}

TEST(KfOoEncodeJobTest, JobStepsNameTheCacheInChildOrder)
{
    OwnedTree owner(new KfOoEncodeJob());
    auto* job = static_cast<KfOoEncodeJob*>(owner.get());
    EXPECT_FALSE(job->GetTomConverted());
    AddNode<KfOoEncodeJobParamInsertSilenceIntro>(job, "Intro")->SetSilenceSamples(100);
    AddNode<KfOoEncodeJobParamInsertSilenceOutro>(job, "Outro")->SetSilenceSamples(200);
    std::string descriptors;
    for (const Selka2Object* child = job->GetFirstChild(); child; child = child->GetNextSibling())
        descriptors += static_cast<const KfOoEncodeJobParamBase*>(child)->GetDescriptor();
    EXPECT_EQ(descriptors, "intro100outro200");
}

TEST(KfOoEncodeJobTest, CopyValuesTakesOnlyTheSameKindOfStep)
{
    KfOoEncodeJobParamTrim trim;
    trim.SetStartPosition(64);
    KfOoEncodeJobParamInsertSilenceIntro intro;
    EXPECT_FALSE(intro.CopyValues(&trim));
    EXPECT_FALSE(intro.CopyValues(nullptr));

    KfOoEncodeJobParamInsertSilenceIntro source;
    source.SetSilenceSamples(300);
    source.SetEnable(false);
    EXPECT_TRUE(intro.CopyValues(&source));
    EXPECT_EQ(intro.GetSilenceSamples(), 300u);
    EXPECT_FALSE(intro.GetEnable());
    EXPECT_EQ(intro.GetOoUniqId(), source.GetOoUniqId());

    KfOoEncodeJob job;
    job.SetKwbId_Memory(3);
    job.SetKwbId_Stream(4);
    job.SetTomConverted(true);
    KfOoEncodeJob copy;
    EXPECT_TRUE(copy.CopyValues(&job));
    EXPECT_EQ(copy.GetKwbId_Memory(), 3u);
    EXPECT_EQ(copy.GetKwbId_Stream(), 4u);
    EXPECT_TRUE(copy.GetTomConverted());
}
