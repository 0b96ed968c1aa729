#include "registry/KfValueTypes.h"

#include <limits>
#include <vector>

#include "registry/KfEnumRegistration.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

namespace {

// Some steps and bounds are kept as the single-precision value of their
// decimal number, widened: 0.01 becomes 0.009999999776482582.
constexpr double Single(double value)
{
    return static_cast<float>(value);
}

// The largest 64-bit value as a double, which rounds it up to 2^64.
constexpr double kLargestUInt64 = static_cast<double>(std::numeric_limits<unsigned long long>::max());

// How one value type's editor is built. Ranges read minimum first, as in the
// table; the attribute stores the maximum first.
struct EditorRecipe {
    enum Shape { NoEditor, Plain, Range, TwoRanges };

    Shape shape = NoEditor;
    int kind = 0;
    const char* format = "";
    bool option = true;
    bool readOnly = false;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    int decimals = 0;
    double secondMinimum = 0;
    double secondMaximum = 0;
    double secondValue = 0;

    constexpr EditorRecipe Second(double min, double max, double value) const
    {
        EditorRecipe recipe = *this;
        recipe.shape = TwoRanges;
        recipe.secondMinimum = min;
        recipe.secondMaximum = max;
        recipe.secondValue = value;
        return recipe;
    }

    constexpr EditorRecipe NoOption() const
    {
        EditorRecipe recipe = *this;
        recipe.option = false;
        return recipe;
    }

    // Shown-only values take no option either.
    constexpr EditorRecipe ReadOnly() const
    {
        EditorRecipe recipe = NoOption();
        recipe.readOnly = true;
        return recipe;
    }

    KfFieldEditorAttribute* Make() const
    {
        switch (shape) {
        case Plain:
            return NewEditorAttribute(kind, format, option, readOnly);
        case Range:
            return new KfFieldEditorAttribute(format, option, maximum, minimum, step, decimals, readOnly);
        case TwoRanges:
            return new KfFieldEditorAttribute(format, option, maximum, minimum, step, decimals, secondMaximum,
                                              secondMinimum, secondValue, readOnly);
        case NoEditor:
            break;
        }
        return nullptr;
    }
};

constexpr EditorRecipe NoEditor()
{
    return {};
}

constexpr EditorRecipe Editor(int kind, const char* format = "")
{
    EditorRecipe recipe;
    recipe.shape = EditorRecipe::Plain;
    recipe.kind = kind;
    recipe.format = format;
    return recipe;
}

constexpr EditorRecipe Numeric(const char* format, double minimum, double maximum, double step, int decimals)
{
    EditorRecipe recipe;
    recipe.shape = EditorRecipe::Range;
    recipe.kind = KfFieldEditorAttribute::kNumericEditor;
    recipe.format = format;
    recipe.minimum = minimum;
    recipe.maximum = maximum;
    recipe.step = step;
    recipe.decimals = decimals;
    return recipe;
}

struct ValueTypeRow {
    KfAttributeFieldType id;
    const char* name;
    EditorRecipe editor;
};

using T = KfAttributeFieldType;

// Editor kinds: 0 text or shown only, 1 text, 3 file, 4 folder, 5 on/off,
// 6 numeric range, 7 enum choice, 8 object choice.
constexpr ValueTypeRow kValueTypes[] = {
    {T::None, "None", NoEditor()},
    {T::String, "String", Editor(0)},
    {T::String_C, "String_C", Editor(1)},
    {T::PopOnly, "PopOnly", Editor(0).ReadOnly()},
    {T::PopThousandsSeparatorOnly, "PopThousandsSeparatorOnly", Editor(0, "{0:#,##0}").ReadOnly()},
    {T::ToolPath, "ToolPath", NoEditor()},
    {T::OnOff, "OnOff", Editor(5)},
    {T::Enum, "Enum", Editor(7)},
    {T::EnumReadOnly, "EnumReadOnly", Editor(7).ReadOnly()},
    {T::EnumCodec, "EnumCodec", Editor(7)},
    {T::EnumStreamingType, "EnumStreamingType", Editor(7)},
    {T::EnumLoopLoopInterpretation, "EnumLoopLoopInterpretation", Editor(7)},
    {T::EnumParameterType, "EnumParameterType", Editor(7)},
    {T::NumericPopOnly, "NumericPopOnly", Editor(0).ReadOnly()},
    {T::MaxCategories, "MaxCategories", Numeric("", 4, 16, 1, 0).Second(4, 16, 0)},
    {T::Int_0_100, "Int_0_100", Numeric("", 0, 100, 1, 0).Second(0, 100, 0)},
    {T::Int_0_100Percent, "Int_0_100Percent", Numeric("{0} %", 0, 100, 1, 0).Second(0, 100, 0)},
    {T::Int_0_127, "Int_0_127", Numeric("", 0, 127, 1, 0).Second(0, 127, 0)},
    {T::Int_0_200, "Int_0_200", Numeric("", 0, 200, 1, 0).Second(0, 200, 0)},
    {T::Int_0_255, "Int_0_255", Numeric("", 0, 255, 1, 0).Second(0, 255, 0)},
    {T::Int_1_255, "Int_1_255", Numeric("", 1, 255, 1, 0).Second(1, 255, 0)},
    {T::Int_M255_255, "Int_M255_255", Numeric("", -255, 255, 1, 0).Second(-255, 255, 0)},
    {T::Int_0_1200Cent, "Int_0_1200Cent", Numeric("{0} cent", 0, 1200, 1, 0).Second(0, 1200, 0)},
    {T::Int_M1200_1200Cent, "Int_M1200_1200Cent", Numeric("{0} cent", -1200, 1200, 1, 0).Second(-1200, 1200, 0)},
    {T::Int_M2400_2400, "Int_M2400_2400", Numeric("", -2400, 2400, 1, 0).Second(-2400, 2400, 0)},
    {T::Float_0_1, "Float_0_1", Numeric("{0:F2}", 0, 1, Single(0.01), 2).Second(0, 1, 0)},
    {T::Float_0000_1000, "Float_0000_1000", Numeric("{0:F3}", 0, 1, Single(0.01), 3).Second(0, 1, 0)},
    {T::Float_0_2, "Float_0_2", Numeric("{0:F2}", 0, 2, Single(0.01), 2).Second(0, 2, 0)},
    {T::Float_0_2PlaybackRatio, "Float_0_2PlaybackRatio", Numeric("{0:F2}", 0, 2, Single(0.01), 2).Second(0, 2, 1)},
    {T::Float_0_1000, "Float_0_1000", Numeric("{0:F2}", 0, 1000, Single(0.1), 2).Second(0, 1000, 0)},
    {T::Float_0_100, "Float_0_100", Numeric("{0:F2}", 0, 100, Single(0.01), 2).Second(0, 100, 0)},
    {T::Float_0_10, "Float_0_10", Numeric("{0:F2}", 0, 10, Single(0.01), 2).Second(0, 10, 0)},
    {T::Gain_0_5, "Gain_0_5", Numeric("{0:F2}", 0, 5, Single(0.01), 2).Second(0, 5, 1)},
    {T::Gain_0_M96, "Gain_0_M96", Numeric("{0:F2}", -96, 0, Single(0.01), 2).Second(-96, 0, 0)},
    {T::Gain_48_M48, "Gain_48_M48", Numeric("{0:F2}", -48, 48, Single(0.01), 2).Second(-48, 48, 0)},
    {T::Gain_48_M96, "Gain_48_M96", Numeric("{0:F2}", -96, 48, Single(0.01), 2).Second(-96, 48, 0)},
    {T::Gain_24_M24, "Gain_24_M24", Numeric("{0:F2}", -24, 24, Single(0.01), 2).Second(-24, 24, 0)},
    {T::CompRatio_1_10000, "CompRatio_1_10000", Numeric("{0:F2}", 1, 10000, Single(0.01), 2).Second(1, 10000, 1)},
    {T::DistDrive_0_48, "DistDrive_0_48", Numeric("{0:F2}", 0, 48, Single(0.1), 2).Second(0, 48, 0)},
    {T::Float, "Float", NoEditor()},
    {T::Float_001_10, "Float_001_10",
     Numeric("{0:F2}", Single(0.01), 10, Single(0.01), 2).Second(Single(0.01), 10, 0)},
    {T::FloatRoomSize, "FloatRoomSize", Numeric("", 1, 100, 1, 0).Second(1, 100, 0)},
    {T::ChorusRate, "ChorusRate", Numeric("{0:F2} Hz", 0, 100, Single(0.01), 2).Second(0, 100, 0)},
    {T::ChorusDelayTime, "ChorusDelayTime",
     Numeric("{0:F2} msec", Single(0.1), 100, Single(0.1), 2).Second(Single(0.1), 100, 0)},
    {T::FlangerDelayTime, "FlangerDelayTime",
     Numeric("{0:F2} msec", Single(0.1), 10, Single(0.1), 2).Second(Single(0.1), 10, 0)},
    {T::Percent_0_100, "Percent_0_100", Numeric("{0:F2} %", 0, 100, Single(0.1), 2)},
    {T::Int_1_8bit, "Int_1_8bit", Numeric("", 1, 255, 1, 0).Second(1, 255, 0)},
    {T::Int_16bit, "Int_16bit", Numeric("", -32768, 32767, 1, 0).Second(-32768, 32767, 0)},
    {T::Int_1_16bit, "Int_1_16bit", Numeric("", 1, 65535, 1, 0).Second(1, 65535, 0)},
    {T::UInt_16bit, "UInt_16bit", Numeric("", 0, 65535, 1, 0).Second(0, 65535, 0)},
    {T::Int_32bit, "Int_32bit", Numeric("", -2147483648.0, 2147483646, 1, 0).Second(-2147483648.0, 2147483646, 0)},
    {T::UInt_32bit, "UInt_32bit", Numeric("", 0, 2147483646, 1, 0).Second(0, 2147483646, 0)},
    {T::Int_32bitHex, "Int_32bitHex", Numeric("", 0, 2147483646, 1, 0).Second(0, 2147483646, 0)},
    {T::CueId, "CueId", Numeric("", 0, 2147483646, 1, 0)},
    {T::LoopNum, "LoopNum", Numeric("", -1, 32767, 1, 0).Second(-1, 32767, 0)},
    {T::KeyCode, "KeyCode", Numeric("", 0, kLargestUInt64, 1, 0)},
    {T::DspSetting, "DspSetting", Editor(8)},
    {T::Snapshot, "Snapshot", Editor(8)},
    {T::Category, "Category", Editor(0)},
    {T::LanguageSetting, "LanguageSetting", Editor(8).NoOption()},
    {T::LanguageOfTrack, "LanguageOfTrack", Editor(0)},
    {T::VoiceLimitGroup, "VoiceLimitGroup", Editor(0)},
    {T::TavenControl, "TavenControl", Editor(0)},
    {T::TimeSignature, "TimeSignature", Numeric("", 1, 32, 1, 0)},
    {T::BeatsPerMinute, "BeatsPerMinute", Numeric("{0:F2}", 20, 960, Single(0.01), 2)},
    {T::DateTime, "DateTime", Editor(0).ReadOnly()},
    {T::ConstMaxTimeMsDelay, "ConstMaxTimeMsDelay", Numeric("{0:F2} msec", 1, 1000, 10, 2).Second(1, 1000, 0)},
    {T::TimeMsDelay, "TimeMsDelay", Numeric("{0:F2} msec", 0, 1000, 10, 2).Second(0, 1000, 0)},
    {T::TimeMsReverb, "TimeMsReverb", Numeric("{0:F2} msec", 0, 20000, 100, 2).Second(0, 20000, 0)},
    {T::TimeMsCompAR, "TimeMsCompAR", Numeric("{0:F2} msec", 0, 3000, 1, 2).Second(0, 3000, 0)},
    {T::TimeMsCompRR, "TimeMsCompRR", Numeric("{0:F2} msec", 0, 50000, 1, 2).Second(0, 50000, 0)},
    {T::TimeMsSurrounderDelay, "TimeMsSurrounderDelay",
     Numeric("{0:F1} msec", 0, 500, Single(0.1), 1).Second(0, 500, 0)},
    {T::TimeMsKavun, "TimeMsKavun", Numeric("{0} msec", 0, 32767, 1, 0).Second(0, 32767, 0)},
    {T::TimeMs100000, "TimeMs100000", Numeric("{0} msec", 0, 100000, 1, 0).Second(0, 100000, 0)},
    {T::TimeMs60000, "TimeMs60000", Numeric("{0} msec", 0, 60000, 1, 0).Second(0, 60000, 0)},
    {T::TimeMs600000, "TimeMs600000", Numeric("{0} msec", 0, 600000, 1, 0).Second(0, 600000, 0)},
    {T::TimeMs3600000, "TimeMs3600000", Numeric("{0:F0} msec", 0, 3600000, 1, 0)},
    {T::TimeMicroMs3600000, "TimeMicroMs3600000", Numeric("{0:F4} msec", 0, 3600000, 1, 4)},
    {T::TimeMsPm30000, "TimeMsPm30000", Numeric("{0} msec", -30000, 30000, 1, 0).Second(-30000, 30000, 0)},
    {T::Volume_0_1, "Volume_0_1", Numeric("{0:F2}", 0, 1, 0.01, 2).Second(0, 1, 0)},
    {T::Volume_0_5, "Volume_0_5", Numeric("{0:F5}", 0, 5, 0.01, 5).Second(0, 1, 0)},
    {T::Volume_Float, "Volume_Float", Numeric("{0:F5}", 0, 1, 0.01, 5).Second(0, 1, 0)},
    {T::WaveBit, "WaveBit", Editor(0, "{0} bit").ReadOnly()},
    {T::Rate_0_24000, "Rate_0_24000", Numeric("{0} Hz", 0, 24000, 100, 0).Second(0, 24000, 0)},
    {T::Rate_0_96000, "Rate_0_96000", Numeric("{0} Hz", 1000, 96000, 100, 0).Second(1000, 96000, 0)},
    {T::Rate_0_48000, "Rate_0_48000", Numeric("{0} Hz", 1000, 48000, 100, 0).Second(1000, 48000, 0)},
    {T::Rate_Osc_20_12000, "Rate_Osc_20_12000", Numeric("{0} Hz", 20, 12000, 10, 0).Second(0, 0, 0)},
    {T::Rate_PopOnly, "Rate_PopOnly", Editor(0, "{0} Hz").ReadOnly()},
    {T::Rate_PopOnlyF2, "Rate_PopOnlyF2", Numeric("{0:F2} Hz", 0, 0, 1, 2).ReadOnly()},
    {T::BiquadQ, "BiquadQ", Numeric("{0:F2}", 0.1, 10, 0.01, 2).Second(0.1, 10, 1)},
    {T::CompressorQ, "CompressorQ", Numeric("{0:F2}", 0.1, 10, 0.1, 2).Second(0.1, 10, 1)},
    {T::XpaQuality, "XpaQuality", Editor(7)},
    {T::XpaCutOffFreq, "XpaCutOffFreq", Numeric("{0} Hz", 0, 96000, 100, 0).Second(0, 96000, 0)},
    {T::Priority, "Priority", Numeric("", 0, 255, 1, 0).Second(0, 255, 0)},
    {T::Angle_M180_180, "Angle_M180_180", Numeric("{0:F2}", -180, 180, 1, 2).Second(-180, 180, 0)},
    {T::Angle_M90_90, "Angle_M90_90", Numeric("{0:F2}", -90, 90, 1, 2).Second(-90, 90, 0)},
    {T::Angle_0_360, "Angle_0_360", Numeric("{0:F2}", 0, 360, 1, 2).Second(0, 360, 0)},
    {T::Angle_0_180, "Angle_0_180", Numeric("{0:F2}", 0, 180, 1, 2).Second(0, 180, 0)},
    {T::Distance_Float, "Distance_Float", Numeric("{0:F2}", 0, 1, Single(0.01), 2).Second(0, 1, 0)},
    {T::Pos3dDistance, "Pos3dDistance", Numeric("{0:F2}", 0, 10000000, 1, 2).Second(0, 10000000, 0)},
    {T::TAVENValue_Float, "TAVENValue_Float", Numeric("{0:F2}", 0, 1, Single(0.01), 2)},
    {T::FilePath_PopOnly, "FilePath_PopOnly", NoEditor()},
    {T::FilePath, "FilePath", Editor(3)},
    {T::DirPath, "DirPath", Editor(4)},
    {T::LinkTAVEN, "LinkTAVEN", NoEditor()},
    {T::KfOoBaseObject, "KfOoBaseObject", Editor(8)},
    {T::KfOoKavunChangeParameter, "KfOoKavunChangeParameter", Editor(8)},
    {T::KfOoGameVariable, "KfOoGameVariable", Editor(8)},
    {T::BusNameOfBusMap, "BusNameOfBusMap", Editor(8).NoOption()},
    {T::BusMap, "BusMap", Editor(8)},
    {T::BusSend, "BusSend", Numeric("{0:F2}", 0, 1, 0.01, 2).Second(0, 1, 0)},
    {T::KfOoSelectorLabel, "KfOoSelectorLabel", Editor(8)},
    {T::ParameterPalletParam, "ParameterPalletParam", Numeric("{0:F2}", 0, 1, Single(0.01), 2).Second(0, 1, 0)},
    {T::PrefetchTime, "PrefetchTime", Numeric("{0}", 1, 999999999, 10, 0).Second(1, 999999999, 0)},
    {T::LinkObjectState, "LinkObjectState", NoEditor()},
    {T::StringSelector, "StringSelector", Editor(0)},
    {T::ObjectColor, "ObjectColor", Editor(0)},
    {T::TargetConfig, "TargetConfig", Editor(8)},
    {T::CueSheetLimitSize, "CueSheetLimitSize", Numeric("", 0, 2147483646, 2048, 0).Second(0, 2147483646, 0)},
    {T::CueSheetPaddingSize, "CueSheetPaddingSize", Numeric("", 0, 2147483646, 32, 0).Second(0, 2147483646, 0)},
    {T::Divisor4RoundUpSetting, "Divisor4RoundUpSetting",
     Numeric("", 0, 2147483646, 32, 0).Second(0, 2147483646, 0)},
    {T::MaxSize4ManualSetting, "MaxSize4ManualSetting",
     Numeric("", 0, 2147483646, 2048, 0).Second(0, 2147483646, 0)},
    {T::UInt_1_128, "UInt_1_128", Numeric("", 1, 128, 1, 0).Second(1, 128, 1)},
    {T::UInt_0_15, "UInt_0_15", Numeric("", 0, 15, 1, 0).Second(0, 15, 1)},
    {T::KfOoBlock, "KfOoBlock", Editor(8)},
    {T::MIDI_Channel, "MIDI Channel", Editor(7)},
    {T::SoundProgramBankIndex, "SoundProgramBankIndex", Numeric("", 0, 16383, 1, 0).Second(0, 16383, 0).NoOption()},
    {T::KfOoOutputPort, "KfOoOutputPort", Editor(8)},
    {T::KfOoSelector, "KfOoSelector", Editor(8)},
    {T::ObjectIndexList, "ObjectIndexList", Editor(0)},
    {T::NumWaitStartAction, "NumWaitStartAction", Editor(5)},
    {T::KfOoBeatSyncLabel, "KfOoBeatSyncLabel", Editor(8)},
};

} // namespace

void RegisterAttributeFieldTypes()
{
    std::vector<EnumPair> pairs;
    pairs.reserve(std::size(kValueTypes));
    for (const ValueTypeRow& row : kValueTypes) {
        std::vector<Attribute*> attributes;
        if (KfFieldEditorAttribute* editor = row.editor.Make())
            attributes.push_back(editor);
        pairs.push_back(MakeEnumPair(static_cast<int>(row.id), row.name, std::move(attributes)));
    }
    RegisterEnumTypeOf<KfAttributeFieldType>(BuildEnumMap(std::move(pairs)));
}

const KfFieldEditorAttribute* GetValueTypeEditor(int valueType)
{
    const EnumTypeInfo& table = EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<KfAttributeFieldType>());
    return static_cast<const KfFieldEditorAttribute*>(
        table.GetValueAttribute(valueType, TypeInfoOf<KfFieldEditorAttribute>()));
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
