// The encoding, channel and routing enums: codecs and their quality, memory
// or stream playback, loop markers, input channels, channel layouts, the
// binaural spatializer and HRTF sets, encryption keys and side-chain buses.
#include "registry/KfEnumTableRows.h"

#include "model/KfOoDspFx.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

using namespace KfCore;

void RegisterEncryptionKeyTypes()
{
    RegisterEnumRows<EncryptionKeyType>({
        Row(0, "Default", "Default"),
        Row(1, "StandardKey", "Off"),
        Row(2, "CompositeKey", "On"),
        Row(3, "Project").Hidden(),
        Row(4, "CueSheet").Hidden(),
    });
}

// No "Bus0"; the buses past the seventh display as their names.
void RegisterSideChainInputs()
{
    std::vector<EnumRow> rows = {
        Row(0, "None", "None"),
        Row(1, "Bus1", "BUS1"),
        Row(2, "Bus2", "BUS2"),
        Row(3, "Bus3", "BUS3"),
        Row(4, "Bus4", "BUS4"),
        Row(5, "Bus5", "BUS5"),
        Row(6, "Bus6", "BUS6"),
        Row(7, "Bus7", "BUS7"),
    };
    for (int bus = 8; bus <= 63; ++bus)
        rows.push_back(Row(bus, "Bus" + std::to_string(bus)));
    RegisterEnumRows<SideChainInput>(rows);
}

void RegisterStreamTypes()
{
    RegisterEnumRows<StreamType>({
        Row(0, "Default", "Default"),
        Row(1, "Memory", "Memory"),
        Row(2, "Stream", "Stream"),
        Row(3, "ZeroLatencyStream", "Zero-Latency Stream"),
    });
}

// Hidden codecs stay valid stored values, shown with their display text or
// name, but are offered only by the fields that list them.
void RegisterEncodeTypes()
{
    RegisterEnumRows<EncodeType>({
        Row(0, "Default", "Default"),
        Row(1, "ZEL", "ZEL"),
        Row(2, "XPA", "XPA"),
        Row(3, "XPA_MX", "XPA-MX"),
        Row(4, "WAV16", "Wave (16bit PCM)"),
        Row(5, "WAV24", "Wave (24bit PCM)"),
        Row(6, "WAV32f", "Wave (32bit Float)"),
        Row(7, "WAVE_16PCM").Hidden(),
        Row(8, "WAVE_24PCM").Hidden(),
        Row(9, "LPCM16").Hidden(),
        Row(10, "LPCM32").Hidden(),
        Row(11, "RAW32_LITTLE").Hidden(),
        Row(12, "RAW32_BIG").Hidden(),
        Row(13, "RAW16_LITTLE").Hidden(),
        Row(14, "SwLPCM").Hidden(),
        Row(15, "DsADPCM").Hidden(),
        Row(16, "WiiADPCM").Hidden(),
        Row(17, "WiiUADPCM").Hidden(),
        Row(18, "PspVAG").Hidden(),
        Row(19, "PspAtrac").Hidden(),
        Row(20, "PspAtrac3").Hidden(),
        Row(21, "_3DSADPCM").Hidden(),
        Row(22, "SwitchOpus", "Opus").Hidden(),
        Row(23, "Psp2HEVAG").Hidden(),
        Row(24, "Psp2Atrac9").Hidden(),
        Row(25, "Ps4Atrac9", "ATRAC9").Hidden(),
        Row(26, "XBox360Xma", "XMA").Hidden(),
        Row(27, "AAC_M4A", "AAC(m4a)").Hidden(),
        Row(28, "TargetUniqueEncodeType1", "Target Unique 1"),
        Row(29, "TargetUniqueEncodeType2", "Target Unique 2"),
        Row(30, "TargetUniqueEncodeType3", "Target Unique 3"),
        Row(31, "TargetUniqueEncodeType4", "Target Unique 4"),
        Row(32, "TargetUniqueEncodeType5", "Target Unique 5"),
        Row(33, "TargetUniqueEncodeType6", "Target Unique 6"),
        Row(34, "TargetUniqueEncodeType7", "Target Unique 7"),
        Row(35, "TargetUniqueEncodeType8", "Target Unique 8"),
    });
}

void RegisterXpaQualities()
{
    RegisterEnumRows<XpaQuality>({
        Row(0, "Default", "Default"),
        Row(1, "LowQuality", "Lowest Quality (Maximum Compression)"),
        Row(2, "MidiumLowQuality", "Low Quality (High Compression)"),
        Row(3, "MidiumQuality", "Medium Quality"),
        Row(4, "MidiumHiQuality", "High Quality"),
        Row(5, "HiQuality", "Highest Quality"),
        Row(6, "TargetUniqueEncodeQuality1", "Target Unique 1"),
        Row(7, "TargetUniqueEncodeQuality2", "Target Unique 2"),
        Row(8, "TargetUniqueEncodeQuality3", "Target Unique 3"),
        Row(9, "TargetUniqueEncodeQuality4", "Target Unique 4"),
        Row(10, "TargetUniqueEncodeQuality5", "Target Unique 5"),
        Row(11, "TargetUniqueEncodeQuality6", "Target Unique 6"),
        Row(12, "TargetUniqueEncodeQuality7", "Target Unique 7"),
        Row(13, "TargetUniqueEncodeQuality8", "Target Unique 8"),
    });
}

void RegisterHrtfTypes()
{
    RegisterEnumRows<HrtfType>({
        Row(0, "Default", "Default"),
        Row(1, "None").Hidden(),
        Row(2, "PCN"),
        Row(3, "TC4"),
        Row(4, "TC4A"),
    });
}

void RegisterInputChannelTypes()
{
    RegisterEnumRows<InputChannelType>({
        Row(0, "Default", "Default").Hidden(),
        Row(1, "AllChannels", "AllChannels"),
        Row(2, "Channel0", "Channel 1(L)"),
    });
}

void RegisterLoopInterpretations()
{
    RegisterEnumRows<LoopInterpretation>({
        Row(0, "Default", "Default"),
        Row(1, "UseAllMarkers", "Use All Markers"),
        Row(2, "UseLoopMarkers", "Use Loop Markers"),
        Row(3, "IgnoreAllMarkers", "Ignore All Markers"),
    });
}

// Every layout is hidden: a field offers only the layouts it lists. The
// channel lists are technical and read the same in every language.
void RegisterChannelConfigurations()
{
    RegisterEnumRows<ChannelConfiguration>({
        Row(0x0, "None").Hidden(),
        Row(0x4, "Mono", "Mono").Hidden(),
        Row(0x3, "Stereo", "Stereo").Hidden(),
        Row(0x7, "3_LRC", "3ch (L, R, C)").Untranslated().Hidden(),
        Row(0x103, "3_LRS", "3ch (L, R, Cs)").Untranslated().Hidden(),
        Row(0xC03, "Quadro", "4ch (L, R, Ls, Rs)").Untranslated().Hidden(),
        Row(0xC07, "5ch", "5ch").Untranslated().Hidden(),
        Row(0xC0B, "4.1ch", "4.1ch").Untranslated().Hidden(),
        Row(0xC0F, "5.1ch", "5.1ch").Untranslated().Hidden(),
        Row(0xD0F, "6.1ch", "6.1ch").Untranslated().Hidden(),
        Row(0xC3F, "7.1ch", "7.1ch (L, R, C, LFE, Ls, Rs, Lb, Rb)").Untranslated().Hidden(),
        Row(0xC0C0F, "5.1.2ch", "5.1.2ch").Untranslated().Hidden(),
        Row(0xC0C3F, "7.1.2ch", "7.1.2ch (L, R, C, LFE, Ls, Rs, Lb, Rb, Lt, Rt)").Untranslated().Hidden(),
        Row(0x33C3F, "7.1.4ch", "7.1.4ch (L, R, C, LFE, Ls, Rs, Lb, Rb, Ltf, Rtf, Ltb, Rtb)").Untranslated().Hidden(),
        Row(0x7F000001, "Ambisonics1P", "Ambisonics 1st(FuMa maxN)").Untranslated().Hidden(),
        Row(0x7F000002, "Ambisonics2P", "Ambisonics 2nd(FuMa maxN)").Untranslated().Hidden(),
        Row(0x7F000003, "Ambisonics3P", "Ambisonics 3rd(FuMa maxN)").Untranslated().Hidden(),
        Row(0x7F000011, "Ambisonics1P_ACN_SN3D", "Ambisonics 1st(ACN SN3D)").Untranslated().Hidden(),
        Row(0x7F000012, "Ambisonics2P_ACN_SN3D", "Ambisonics 2nd(ACN SN3D)").Untranslated().Hidden(),
        Row(0x7F000013, "Ambisonics3P_ACN_SN3D", "Ambisonics 3rd(ACN SN3D)").Untranslated().Hidden(),
        Row(0x1000C3F, "7.1ch_LRCLfeLbRbLsRs", "7.1ch (L, R, C, LFE, Lb, Rb, Ls, Rs)").Untranslated().Hidden(),
        Row(0x1033C3F, "7.1.4ch_LRCLfeLbRbLsRsLtfRtfLtbRtb",
            "7.1.4ch (L, R, C, LFE, Lb, Rb, Ls, Rs, Ltf, Rtf, Ltb, Rtb)")
            .Untranslated()
            .Hidden(),
        Row(0x10C0C3F, "7.1.2ch_LRCLfeLbRbLsRsLtRt", "7.1.2ch (L, R, C, LFE, Lb, Rb, Ls, Rs, Lt, Rt)")
            .Untranslated()
            .Hidden(),
        Row(0x7FFFFFFF, "Default").Hidden(),
    });
}

// No member has the value 2. The product names are not translated.
void RegisterSpatializerTypes()
{
    RegisterEnumRows<SpatializerType>({
        Row(0, "None", "Not use"),
        Row(1, "QivBinauralizer", "QIV Binauralizer").Untranslated(),
        Row(3, "Sound_xR", "Sound xR").Untranslated(),
    });
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
