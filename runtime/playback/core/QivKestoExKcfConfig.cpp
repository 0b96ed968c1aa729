#include "runtime/playback/core/QivKestoExKcfConfig.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/data/QivKestoExKcfCheck.h"

std::int32_t qivKestoExKcfConfig_Read(const void* data, std::int64_t size, QivKestoExKcfConfig* record)
{
    if (record == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2016041903", -2);
        return 0;
    }
    qivMem_Clear(record, sizeof *record);
    QivKestoExKcfReader* reader = qivKestoExKcf_TakeScratchReader();
    bool read = qivKestoExKcf_OpenReader(reader, data, size) != 0 && qivKestoExKcf_SetCurrentReader(reader) != 0 &&
                qivKestoExKcf_GetSummary(reader, &record->summary) != 0;
    if (read) {
        // A KCF without the table leaves the row's defaults.
        if (qivKestoExKcf_GetConfigurationRow(reader, 0, &record->row) == 0)
            record->row.xpamxOmitFlag = 1;
        record->row.maxAmbisonicsChConfig = QIVKESTOEX_KCF_CONFIG_ROW_MARK;
        // The row's text lives in the bytes the caller keeps; the record
        // outlives the reader, not the bytes.
        record->valid = 1;
    }
    if (qivKestoExKcf_GetCurrentReader() == reader)
        qivKestoExKcf_SetCurrentReader(nullptr);
    qivKestoExKcf_ReturnScratchReader();
    if (!read)
        qivMem_Clear(record, sizeof *record);
    return read ? 1 : 0;
}
