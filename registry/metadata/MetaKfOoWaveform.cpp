#include "registry/metadata/MetaKfOoWaveform.h"

#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoWaveformRegion.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

constexpr int kMaterial = 31;
constexpr int kBuild = 6;
constexpr int kEncode = 36;
constexpr int kInformation = 98;
constexpr int kAdditionalSettingOfContents = 37;

// A material's or sub folder's own output port offers "Default", which takes
// the enclosing folder's port.
KfEnumDisplayAttribute* OffersDefault()
{
    return new KfEnumDisplayAttribute(1, {0});
}

void OutputPort(auto& meta)
{
    meta.Field("OutputPort", &KfOoWaveformEncodeParamCommon::GetOutputPort,
               &KfOoWaveformEncodeParamCommon::SetOutputPort, SavedOmitDefault, OffersDefault());
}

} // namespace

void MetaKfOoWaveform_Register()
{
    using C = KfOoWaveform;
    KfClassRegistration<C> meta(MetaKfOoWaveform::kTranslationContext);
    meta.Enum<EncodingWaveformAfterLoopEndPosition>({{0, "NotInclude", "Not Include"}, {1, "Include", "Include"}});

    meta.Field("OriginalFileAbsolutePath", &C::GetOriginalFileAbsolutePath, &C::SetOriginalFileAbsolutePath,
               NotSaved);
    meta.Field("SrcFileAbsolutePath", &C::GetSrcFileAbsolutePath, &C::SetSrcFileAbsolutePath, NotSaved,
               Category(kMaterial), Display(250, 160, FieldType::PopOnly, "Source Asset Absolute Path",
                                            "Source Waveform File Absolute Path"));
    meta.Field("SrcFilePath", &C::GetSrcFilePath, &C::SetSrcFilePath, NotSaved,
               Category(kMaterial), Display(251, 160, FieldType::PopOnly, "Source Asset Relative Path",
                                            "Relative Path of the Source Waveform File from the Material Root "
                                            "folder"));
    // The format of the file is written whatever it holds.
    meta.Field("SourceFileSize", &C::GetSourceFileSize, &C::SetSourceFileSize, Saved,
               Category(kMaterial), Display(252, 120, FieldType::NumericPopOnly, "Source File Size",
                                            "Source Waveform File Size"));
    meta.Field("Channels", &C::GetChannels, &C::SetChannels, Saved,
               Category(kMaterial), Display(252, 80, FieldType::NumericPopOnly, "Channels", "Source Waveform Channels"));
    meta.Field("SamplingRate", &C::GetSamplingRate, &C::SetSamplingRate, Saved,
               Category(kMaterial), Display(253, 120, FieldType::Rate_PopOnly, "Sampling Rate",
                                            "Source Waveform Sampling Rate [Hz]"));
    meta.Field("BitsPerSamples", &C::GetBitsPerSamples, &C::SetBitsPerSamples, SavedOmitDefault,
               Category(kMaterial), Display(260, 100, FieldType::NumericPopOnly, "Bit Per Samples", "BitPerSamples"));
    meta.Field("SampleFrames", &C::GetSampleFrames, &C::SetSampleFrames, Saved,
               Category(kMaterial), Display(270, 100, FieldType::NumericPopOnly, "Samples", "Source Waveform Samples"));
    meta.Getter("LengthTimeString", &C::GetLengthTimeString,
                Category(kMaterial), Display(271, 100, FieldType::PopOnly, "Duration",
                                             "TimeDuration of the source Asset"));
    meta.Getter("LengthTimeSecString", &C::GetLengthTimeSecString,
                Category(kMaterial), Display(272, 60, FieldType::PopOnly, "Duration (s)",
                                             "TimeDuration of the source Asset"));
    meta.Field("InputChannelType", &KfOoWaveformEncodeParamCommon::GetInputChannelType,
               &KfOoWaveformEncodeParamCommon::SetInputChannelType, SavedOmitDefault,
               Category(kEncode), Display(280, 130, FieldType::Enum, "Encode input channel",
                                          "Input channel of the waveform file when encoding. Channel processing at "
                                          "encoding is performed in the order of \"Encode input channel -> Downmix "
                                          "-> Target channel limit\"."),
               OffersDefault());
    meta.Field("ChannelConfiguration", &C::GetChannelConfiguration, &C::SetChannelConfiguration, SavedOmitDefault,
               Category(kBuild), Display(290, 160, FieldType::EnumReadOnly, "Channel Configuration",
                                         "Input audio channel configuration."));
    meta.Getter("IsLoop", &C::GetIsLoop);
    meta.Field("LoopMarkerType", &C::GetLoopMarkerType, &C::SetLoopMarkerType, SavedOmitDefault);
    meta.Field("LoopType", &C::GetLoopType, &C::SetLoopType, SavedOmitDefault);
    meta.Field("LoopStart", &C::GetLoopStart, &C::SetLoopStart, SavedOmitDefault);
    meta.Field("LoopEnd", &C::GetLoopEnd, &C::SetLoopEnd, SavedOmitDefault);
    meta.Getter("DisplayLoopType", &C::GetDisplayLoopType,
                Category(kMaterial), Display(301, 130, FieldType::PopOnly, "Source LoopType",
                                             "Source Waveform LoopType"));
    meta.Getter("DisplayLoopStart", &C::GetDisplayLoopStart,
                Category(kMaterial), Display(302, 100, FieldType::NumericPopOnly, "Source Loop Start Position",
                                             "Loop start position in the source wave file (Sampling Number)"));
    meta.Getter("DisplayLoopEnd", &C::GetDisplayLoopEnd,
                Category(kMaterial), Display(303, 100, FieldType::NumericPopOnly, "Source Loop End Position",
                                             "Loop end position from source waveform file (Sampling Number)"));
    meta.Field("WaveformAfterLoopEndPosition", &C::GetWaveformAfterLoopEndPosition,
               &C::SetWaveformAfterLoopEndPosition, SavedOmitDefault,
               Category(kEncode), Display(315, 160, FieldType::OnOff, "Waveform after loop end position",
                                          "No deletes since the end of loop position."));
    meta.Field("EncodeFilePath", &C::GetEncodeFilePath, &C::SetEncodeFilePath, OmitDefault,
               Category(kEncode), Display(540, 200, FieldType::PopOnly, "Encoded File Path", "Encode File Path"));
    meta.Field("EncodeFileSize", &C::GetEncodeFileSize, &C::SetEncodeFileSize, SavedOmitDefault,
               Category(kEncode), Display(541, 200, FieldType::NumericPopOnly, "Encoded File Size",
                                          "Encode FileSize"));
    meta.Field("LastEncodeTime", &C::GetLastEncodeTime, &C::SetLastEncodeTime, NotSaved);
    meta.Field("KwbId_Memory", &C::GetKwbId_Memory, &C::SetKwbId_Memory, OmitDefault);
    meta.Field("KwbId_Stream", &C::GetKwbId_Stream, &C::SetKwbId_Stream, OmitDefault);
    meta.Field("KwbFileName", &C::GetKwbFileName, &C::SetKwbFileName, OmitDefault);
    meta.Field("LastLoadSrcFileTimeStamp", &C::GetLastLoadSrcFileTimeStamp, &C::SetLastLoadSrcFileTimeStamp,
               SavedOmitDefault);
    meta.Field("LastLoadSrcFileMD5", &C::GetLastLoadSrcFileMD5, &C::SetLastLoadSrcFileMD5, SavedOmitDefault);
    meta.Getter("LengthMsec", &C::GetLengthMsec);
    meta.Getter("SampleBytes", &C::GetSampleBytes);
    meta.Getter("TotalSampleBytes", &C::GetTotalSampleBytes);
    meta.Getter("LocalFileLastWriteTime", &C::GetLocalFileLastWriteTime,
                Category(kMaterial), Display(342, 180, FieldType::DateTime, "Local file last write time",
                                             "Local file write time at the last build"));
    meta.Field("LocalFileLastSyncTime", &C::GetLocalFileLastSyncTime, &C::SetLocalFileLastSyncTime, SavedOmitDefault,
               Category(kMaterial), Display(542, 200, FieldType::DateTime, "Local file Last Sync time",
                                            "Local file Last Sync time"));
    meta.Field("WaveImageCacheWriteTime", &C::GetWaveImageCacheWriteTime, &C::SetWaveImageCacheWriteTime,
               SavedOmitDefault);
    meta.Field("SourceFileMD5CacheString", &C::GetSourceFileMD5CacheString, &C::SetSourceFileMD5CacheString,
               SavedOmitDefault);
    meta.Getter("FileManagedByVersionControl", &IKfOoVersionControl::GetFileManagedByVersionControl);
    meta.Getter("ReferenceCount", &C::GetReferenceCount);
    meta.Field("LipSyncJsonFileName", &C::GetLipSyncJsonFileName, &C::SetLipSyncJsonFileName, SavedOmitDefault,
               Category(kEncode), Display(543, 200, FieldType::PopOnly, "Lip Sync JSON File Name",
                                          "Lip Sync JSON File Name"));
    OutputPort(meta);

    meta.Bases<KfOoMaterial, KfOoWaveformEncodeParam, KfOoWaveformEncodeParamCommon, KfOoBase, IKfOoTom,
               IKfOoVersionControl>();
    meta.ClassAttributes(LocalizeText("Material"),
                         ObjectDisplay(179, 100, "Material", ""),
                         new KfDragDropAttribute(28),
                         new KfListDisplayAttribute({TypeInfoOf<C>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoEncodeJob>(), meta.Tr("Create EncodeJob"), 1, true,
                                                true),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthWaveform>(), false, {"LinkWaveform"}, 2,
                                                    0),
                         new KfLinkedFieldAttribute(128, TypeInfoOf<KfOoSoundProgramKeyGroup>(), false,
                                                    {"RefWaveforms"}, 2, 0),
                         new KfCategoryDisplayAttribute(kMaterial),
                         new KfCategoryDisplayAttribute(kBuild),
                         new KfCategoryDisplayAttribute(kEncode));
    meta.Register();
}

void MetaKfOoWaveformFolder_Register()
{
    using C = KfOoWaveformFolder;
    KfClassRegistration<C> meta(MetaKfOoWaveformFolder::kTranslationContext);
    meta.Field("LanguageUseFlag", &C::GetLanguageUseFlag, &C::SetLanguageUseFlag, NotSaved);
    meta.Field("LanguageInfoString", &C::GetLanguageInfoString, &C::SetLanguageInfoString, NotSaved);
    meta.Getter("MaterialAbsolutePath", &C::GetMaterialAbsolutePath,
                Category(kInformation), Display(10, 200, FieldType::PopOnly, "Absolute Material Path",
                                                "Absolute path on local directory"));
    meta.Getter("MaterialRelationalPath", &C::GetMaterialRelationalPath,
                Category(kInformation), Display(11, 200, FieldType::PopOnly, "Relative Material Path",
                                                "Relative path on local directory"));
    meta.Field("SortType", &C::GetSortType, &C::SetSortType, SavedOmitDefault);
    meta.Getter("FileManagedByVersionControl", &IKfOoVersionControl::GetFileManagedByVersionControl);
    meta.Field("SrcFileAbsolutePath", &C::GetSrcFileAbsolutePath, &C::SetSrcFileAbsolutePath, NotSaved);

    meta.Bases<KfOoWaveformEncodeParamCommon, KfOoBase, IKfOoFolder, IKfOoVersionControl>();
    meta.ClassAttributes(LocalizeText("MaterialRootFolder"),
                         ObjectDisplay(174, 100, "MaterialRootFolder", ""),
                         new KfDragDropAttribute(26),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoWaveform>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoWaveformSubFolder>(),
                                                meta.Tr("Create Material Folder"), 1, true, true),
                         new KfCategoryDisplayAttribute(kInformation),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(12),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(12),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(2060));
    meta.Register();
}

void MetaKfOoWaveformSubFolder_Register()
{
    using C = KfOoWaveformSubFolder;
    KfClassRegistration<C> meta(MetaKfOoWaveformSubFolder::kTranslationContext);
    meta.Field("StreamKwbRoot", &C::GetStreamKwbRoot, &C::SetStreamKwbRoot, SavedOmitDefault,
               Category(kAdditionalSettingOfContents),
               Display(200, 160, FieldType::OnOff, "Stream KWB root",
                       "Combine all stream-type materials under this folder to 1 KWB file."));
    meta.Field("StreamKwbDeleteFlag", &C::GetStreamKwbDeleteFlag, &C::SetStreamKwbDeleteFlag, SavedOmitDefault);
    meta.Field("LockEditMaterial", &C::GetLockEditMaterial, &C::SetLockEditMaterial, SavedOmitDefault,
               Category(kAdditionalSettingOfContents),
               Display(201, 90, FieldType::OnOff, "Lock", "Lock updating information under this folder"));
    meta.Field("StreamKwbFileHash", &C::GetStreamKwbFileHash, &C::SetStreamKwbFileHash, SavedOmitDefault);
    OutputPort(meta);

    meta.Bases<KfOoWaveformFolder, KfOoWaveformEncodeParamCommon, KfOoBase, IKfOoFolder, IKfOoVersionControl>();
    meta.ClassAttributes(LocalizeText("Material Folder"),
                         new KfDragDropAttribute(27),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoWaveform>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoWaveformSubFolder>(),
                                                meta.Tr("Create Material Folder"), 1, true, true),
                         new KfCategoryDisplayAttribute(kAdditionalSettingOfContents));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
