#include "runtime/mixer/QivKestoExOutputPort.h"

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/mixer/KsrRenderHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Port {
    Port(const char* name, std::int32_t type = 0)
    {
        config.name = name;
        config.type = type;
        config.max_ignored_categories = 4;
        work.resize(std::size_t(qivKestoExOutputPort_CalculateWorkSize(&config)));
        port = qivKestoExOutputPort_Create(&config, work.data(), std::int32_t(work.size()));
    }
    QivKestoExOutputPortConfig config;
    std::vector<std::uint8_t> work;
    QivKestoExOutputPortHn port;
};

} // namespace

TEST(QivKestoExOutputPort, NamesUpToSixtyFourCharactersAreAccepted)
{
    ErrorCapture errors;
    EXPECT_EQ(qivKestoExOutputPort_CalculateWorkSize(nullptr), 144);
    const std::string longest(64, 'p');
    Port ok(longest.c_str());
    ASSERT_NE(ok.port, nullptr);
    EXPECT_EQ(qivKestoExOutputPort_GetName(ok.port), longest);
    const std::string tooLong(65, 'p');
    Port refused(tooLong.c_str());
    EXPECT_EQ(refused.port, nullptr);
    EXPECT_EQ(errors.Count("E2021101304"), 1);
    Port small("small");
    QivKestoExOutputPortConfig config;
    config.name = "x";
    std::uint8_t tiny[16];
    EXPECT_EQ(qivKestoExOutputPort_Create(&config, tiny, sizeof tiny), nullptr);
    EXPECT_EQ(errors.Count("E2021101306"), 1);
}

TEST(QivKestoExOutputPort, RackIdsAreCheckedAndReferencedPortsStay)
{
    ErrorCapture errors;
    KsrRenderHarness harness(6);
    Port port("sfx");
    EXPECT_EQ(qivKestoExOutputPort_GetRackId(port.port), 0);
    qivKestoExOutputPort_SetKsrRackId(port.port, 5);
    EXPECT_EQ(errors.Count("E2021120901"), 1);
    EXPECT_EQ(qivKestoExOutputPort_GetRackId(port.port), 0);

    Port vibration("pad", QIVKESTO_OUTPUTPORT_TYPE_VIBRATION);
    qivKestoExOutputPort_SetKsrRackId(vibration.port, 0);
    ASSERT_EQ(errors.Count("E2021102705"), 1);
    EXPECT_NE(errors.Messages().back().find("should be 2 to set"), std::string::npos);
    EXPECT_EQ(qivKestoExOutputPort_GetRackId(vibration.port), -1);
    EXPECT_EQ(errors.Count("W2022042601"), 1);

    qivKestoExOutputPort_AddRef(port.port);
    qivKestoExOutputPort_Destroy(port.port);
    EXPECT_EQ(errors.Count("E2021102704"), 1);
    qivKestoExOutputPort_Release(port.port);
    qivKestoExOutputPort_Destroy(port.port);
    EXPECT_EQ(errors.Count("E2021102704"), 1);
    EXPECT_EQ(qivKestoExOutputPort_GetType(nullptr), -1);
    EXPECT_EQ(qivKestoExOutputPort_GetRackId(nullptr), -1);
}

TEST(QivKestoExOutputPort, GlobalPortsAreFoundByExactNameAndNotDestroyed)
{
    ErrorCapture errors;
    Port a("_7_1_4"), b("_7_1_4"), c("_ambisonics");
    qivKestoExOutputPort_AddGlobal(a.port);
    qivKestoExOutputPort_AddGlobal(c.port);
    qivKestoExOutputPort_AddGlobal(b.port);
    QivKestoExOutputPortHn found[4] = {};
    EXPECT_EQ(qivKestoExOutputPort_FindAllByName("_7_1_4", found, 4), 2);
    EXPECT_EQ(found[0], a.port);
    EXPECT_EQ(found[1], b.port);
    EXPECT_EQ(qivKestoExOutputPort_FindByName("_ambisonics"), c.port);
    EXPECT_EQ(qivKestoExOutputPort_FindByName("_7_1"), nullptr);
    qivKestoExOutputPort_Destroy(c.port);
    EXPECT_EQ(errors.Count("E2021102703"), 1);
    EXPECT_EQ(qivKestoExOutputPort_FindAllByName("_7_1_4", found, 0), 0);
    EXPECT_EQ(errors.Count("E2021101300"), 1);
    qivKestoExOutputPort_ClearGlobal();
    EXPECT_EQ(qivKestoExOutputPort_FindByName("_ambisonics"), nullptr);
}
