// Sound-configuration binaries of any bytes: opened, registered, then every
// reader run over every row of its table and one past it, the finds by each
// row's name, and the write-backs into the registered bytes.
#include "fuzz/FuzzSupport.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoKcf.h"
#include "runtime/playback/core/QivKestoExKcfConfig.h"
#include "runtime/voice/QivKestoCore.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void* FuzzAllocate(void*, std::uint32_t size)
{
    return std::malloc(size);
}

void FuzzFree(void*, void* block)
{
    std::free(block);
}

constexpr std::int32_t kMaxRows = 2048; // more rows add time, not paths

std::int32_t RowsOf(std::int32_t table)
{
    QivUtfHn handle = qivKestoExKcf_GetTable(table);
    const std::int32_t rows = handle != nullptr ? qivUtf_GetNumRows(handle) : 0;
    return rows < kMaxRows ? rows + 1 : kMaxRows;
}

// Reads the first and last byte, so a cell reaching past the data is a finding.
volatile std::uint8_t sink;

void Touch(const QivKestoExKcbBytes& bytes)
{
    if (bytes.data != nullptr && bytes.size > 0)
        sink = static_cast<std::uint8_t>(bytes.data[0] ^ bytes.data[bytes.size - 1]);
}

void Touch(const char* text)
{
    if (text != nullptr)
        sink = static_cast<std::uint8_t>(std::strlen(text));
}

void ReadGraph(std::int32_t graphIndex)
{
    QivKestoExKcbGraphRow graph{};
    if (qivKestoExKcf_GetGraphRow(graphIndex, &graph)) {
        float value = 0;
        qivKestoExKcb_EvaluateCurve(&graph, 0.5f, &value);
        Touch(graph.curve);
    }
}

void ReadEverything(const QivKestoExKcfReader* reader)
{
    for (std::int32_t i = 0; i < RowsOf(QIVKESTOEX_KCF_TABLE_CATEGORY); ++i) {
        QivKestoExKcfCategoryRow row{};
        if (qivKestoExKcf_GetCategoryRow(i, &row)) {
            Touch(row.name);
            Touch(row.tavens);
            qivKestoExKcf_FindCategoryById(row.id);
            qivKestoExKcf_FindCategoryByName(row.name);
            QivKestoExKcbBytes stream{};
            if (qivKestoExKcf_GetCommand(row.commandIndex, &stream))
                Touch(stream);
            for (std::uint32_t t = 0; t + 1 < row.tavens.size; t += 2) {
                QivKestoExKcfTavenInfo info{};
                qivKestoExKcf_GetTaven(row.tavens.data[t] << 8 | row.tavens.data[t + 1], &info);
            }
        }
        QivKestoExKcfCategoryInfo info{};
        qivKestoExKcf_GetCategoryInfo(i, &info);
    }
    for (std::int32_t i = 0; i < RowsOf(QIVKESTOEX_KCF_TABLE_GAME_VARIABLE); ++i) {
        std::uint32_t id = 0;
        float value = 0;
        if (qivKestoEx_GetGameVariableInfo(i, &id, &value)) {
            qivKestoExKcf_GetGameVariableValueById(id);
            qivKestoExKcf_SetGameVariableById(id, 0.5f);
        }
    }
    for (std::int32_t i = 0; i < RowsOf(QIVKESTOEX_KCF_TABLE_SELECTOR); ++i) {
        QivKestoExKcfSelectorRow row{};
        if (!qivKestoExKcf_GetSelectorRow(i, &row))
            continue;
        for (std::int32_t l = 0; l <= row.numLabels && l < kMaxRows; ++l) {
            const char* selector = nullptr;
            const char* label = nullptr;
            if (qivKestoExKcf_GetSelectorNames(i, l, &selector, &label)) {
                std::int32_t s = 0;
                std::int32_t found = 0;
                qivKestoExKcf_FindSelectorLabel(selector, label, &s, &found);
            }
        }
        row.currentLabel = 0;
        qivKestoExKcf_SetSelectorCurrentLabel(i, &row);
    }
    for (std::int32_t i = 0; i < RowsOf(QIVKESTOEX_KCF_TABLE_KAVUN); ++i) {
        QivKestoExKcfKavunRule rule{};
        if (qivKestoExKcf_GetKavunRule(i, &rule))
            Touch(rule.name);
    }
    for (std::int32_t i = 0; i < RowsOf(QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN); ++i) {
        QivKestoExKcbTavenRow row{};
        if (!qivKestoExKcf_GetGlobalTaven(i, &row))
            continue;
        Touch(row.graphTypeIndexes);
        for (std::int32_t g = 0; g < row.graphCount && g < kMaxRows; ++g)
            ReadGraph(row.graphIndexes.data[2 * g] << 8 | row.graphIndexes.data[2 * g + 1]);
        Touch(qivKestoExKcf_GetTavenControlName(reader, row.controlId));
    }
    for (std::int32_t i = 0; i < RowsOf(QIVKESTOEX_KCF_TABLE_GRAPH); ++i)
        ReadGraph(i);
    std::int32_t groups = 0;
    qivKestoExKcf_GetVoiceLimitGroupTable(&groups);
    while (qivKestoExKcf_TakeCueLimitNode() != nullptr) {
    }
    QivKestoExKcfConfigurationRow configuration{};
    if (qivKestoExKcf_GetConfigurationRow(reader, 0, &configuration))
        Touch(configuration.defaultDspBusSettingName);
    for (std::int32_t i = 0; i < RowsOf(QIVKESTOEX_KCF_TABLE_DSP_SETTING); ++i) {
        QivKestoExKcfDspSettingName name{};
        if (!qivKestoExKcf_GetDspBusSettingName(i, &name))
            continue;
        auto setting = std::make_unique<QivKestoKcfDspBusSetting>();
        if (qivKestoKcf_FindDspBusSetting(name.name, setting.get())) {
            auto snapshot = std::make_unique<QivKestoKcfSnapshot>();
            qivKestoKcf_FindSnapshot(setting.get(), "", snapshot.get());
            for (std::int32_t s = 0; s < name.numSnapshots && s < kMaxRows; ++s) {
                const char* snapshotName = nullptr;
                if (qivKestoExKcf_GetDspBusSnapshotName(name.firstSnapshot + s, &snapshotName))
                    qivKestoKcf_FindSnapshot(setting.get(), snapshotName, snapshot.get());
            }
        }
    }
    for (std::int32_t i = 0; i < RowsOf(QIVKESTOEX_KCF_TABLE_BUS); ++i) {
        QivKestoKcfBus bus{};
        if (!qivKestoKcf_GetBus(i, &bus))
            continue;
        for (std::int32_t s = 0; s < bus.numSends; ++s) {
            QivKestoKcfSend send{};
            qivKestoKcf_GetSend(bus.firstSend + s, &send);
        }
        for (std::int32_t e = 0; e < bus.numEffects; ++e) {
            Touch(qivKestoKcf_GetEffectName(bus.firstEffect + e));
            std::uint8_t configurationBytes[64];
            std::uint8_t parameters[64];
            std::int32_t type = 0;
            qivKestoKcf_GetEffectPluginType(bus.firstEffect + e, &type);
            qivKestoKcf_ReadEffectParameters(bus.firstEffect + e, configurationBytes, sizeof configurationBytes,
                                             parameters, sizeof parameters, 4, nullptr, nullptr, nullptr);
        }
    }
    for (std::int32_t i = 0; i < RowsOf(QIVKESTOEX_KCF_TABLE_BUS_NAME); ++i) {
        const char* name = qivUtf_GetString(qivKestoExKcf_GetTable(QIVKESTOEX_KCF_TABLE_BUS_NAME), i, 0);
        qivKestoKcf_GetBusNameIndex(name);
    }
    std::vector<std::uint16_t> map(static_cast<std::size_t>(qivKestoKcf_GetBusNameMapSize() / 2 + 1));
    qivKestoKcf_SetBusNameMapEntry(map.data(), "MasterOut", 1);
    for (std::int32_t i = 0; i < RowsOf(QIVKESTOEX_KCF_TABLE_MIXER_TAVEN); ++i) {
        const std::int32_t graphs = qivKestoKcf_GetGraphCount(i);
        for (std::int32_t g = 0; g <= graphs && g < kMaxRows; ++g) {
            const std::int32_t graph = qivKestoKcf_GetGraph(i, g);
            QivKestoKcfGraphTarget target{};
            qivKestoKcf_GetGraphTarget(graph, &target);
            float value = 0;
            qivKestoKcf_EvaluateGraph(graph, 0.25f, &value);
            qivKestoKcf_EvaluateGraph(graph, 0.25f, &value);
        }
    }
    for (std::int32_t type = 7; type <= 14; ++type)
        qivKestoExKcf_GetTavenBusSendBus(type);
    std::int32_t size = 0;
    qivKestoKcf_GetSharedSnapshotArea(&size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    qivKesto_SetUserMallocFunction(FuzzAllocate, nullptr);
    qivKesto_SetUserFreeFunction(FuzzFree, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Registration takes writable bytes; a copy of exactly the input, so
    // reading past it is a finding.
    std::vector<std::uint8_t> bytes(data, data + size);
    const auto length = static_cast<std::int64_t>(bytes.size());
    QivKestoExKcfConfig record{};
    qivKestoExKcfConfig_Read(bytes.data(), length, &record);
    QivKestoExKcfLocation location{};
    location.type = QIVKESTOEX_KCF_LOCATION_MEMORY;
    location.data = bytes.data();
    location.size = length;
    void* loaded = nullptr;
    std::int64_t loadedSize = 0;
    if (qivKestoExKcf_LoadForInitialize(&location, &loaded, &loadedSize) && qivKestoExKcf_RegisterLoaded(nullptr, 0) &&
        qivKestoExKcf_ApplyLoaded())
        ReadEverything(qivKestoExKcf_GetRegistered());
    qivKestoEx_UnregisterKcfCore();
    qivKestoExKcf_ResetRegistration();
    return 0;
}
