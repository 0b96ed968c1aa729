#pragma once

#include <cstdint>

namespace Qivx::Zel2::QivKestoForge::KfCore {

// One bit per core event kind.
enum KfCoreEventMask : std::uint32_t {
    kCoreEventCommon = 0x001,
    kCoreEventDebug = 0x002,
    kCoreEventSendLogs = 0x004,
    kCoreEventProgress = 0x008,
    kCoreEventPreview = 0x010,
    kCoreEventViewLayout = 0x020,
    kCoreEventVersionControl = 0x040,
    kCoreEventToolSettingsMessage = 0x080,
    kCoreEventChangePane = 0x100,
    kCoreEventQuickHelp = 0x200,
    kCoreEventProfiler = 0x400,
    kCoreEventScript = 0x800,
    kCoreEventAll = 0xFFF,
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
