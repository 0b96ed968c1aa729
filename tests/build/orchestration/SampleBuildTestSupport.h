#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QTemporaryDir>

#include "project/KfModelIncludes.h"
#include "tests/project/ProjectTestSupport.h"

namespace QivBuildTest {

// Loading leaves the materials' absolute paths to the relink: gives every
// material of the loaded sample its source file's path.
void RelinkSampleMaterials(QivTest::ProjectTestContext& context, Qivx::Selka::Selka2Object* root);

// The sample project as the PC target builds it, with the encoders and the
// materials' absolute paths in place and the build root in the folder's
// "/out".
class SampleBuildTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QivTest::ProjectTestContext context_;
    QTemporaryDir folder_;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* root_ = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoTargetConfigPc* pc_ = nullptr;
    std::vector<Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSheet*> sheets_;
    std::string out_;
};

} // namespace QivBuildTest
