# Unity builds (CMAKE_UNITY_BUILD=ON, as tools/test.sh configures) compile each
# target's sources in batches of sixteen (eight in the runtime), which cuts
# the compile time of the sanitizer build to a third, as the batch shares
# headers and inline code.
# The files below define a file-local name (anonymous namespace, static) or a
# using-directive that another file of the same target clashes with, so they
# compile alone. So do the files whose handle type (declared in their header)
# holds a member of a file-local type: g++ warns about that once the file is
# a batch's include rather than its main file (-Wsubobject-linkage). When a
# new file breaks a unity build with a redefinition or an ambiguous name,
# rename, share or qualify the helper (see docs/build-system.md); list a file
# here, under its target's folder, for that warning or a clash that would
# need a redesign.
function(qiv_compile_alone folder)
  list(TRANSFORM ARGN PREPEND "${CMAKE_SOURCE_DIR}/${folder}/" OUTPUT_VARIABLE files)
  set_source_files_properties(${files} DIRECTORY "${CMAKE_SOURCE_DIR}/${folder}"
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Handle types that hold members of file-local types (-Wsubobject-linkage).
qiv_compile_alone(build
  encode/SourceDigestMemo.cpp)
qiv_compile_alone(framework
  objects/Selka2ObjectPool.cpp)
qiv_compile_alone(project
  core/EffectPluginManager.cpp)
# Category numbers and field keys named like those of MetaKfOoCueSynthRows.h's
# SynthKeys, which other files of the target use by a using-directive.
qiv_compile_alone(registry
  metadata/MetaKfOoBase.cpp
  metadata/MetaKfOoCue.cpp
  metadata/MetaKfOoMidiCue.cpp
  metadata/MetaKfOoSoundProgram.cpp
  metadata/MetaKfOoTrack.cpp
  metadata/MetaKfOoVoiceParam.cpp
  metadata/MetaKfOoWaveformRegion.cpp)

qiv_compile_alone(runtime
  codec/QivKestoCodec.cpp
  codec/QivKestoCodecPcm.cpp
  codec/QivKestoCodecXpa.cpp
  codec/QivKestoCodecZel.cpp
  codec/QivXpa.cpp
  data/QivKestoExKcf.cpp
  data/QivKestoExKcfCheck.cpp
  data/QivKestoExTableColumns.cpp
  dsp/QivKfxAmbisonicsDecoder.cpp
  output/QivKfxObjectBinauralizer.cpp
  dsp/QivKfxObjectPanner.cpp
  dsp/QivKfxObjectSelector.cpp
  data/QivKestoKcf.cpp
  mixer/QivKestoExKsrDspBusSetting.cpp
  mixer/QivKestoExOutputPort.cpp
  mixer/QivKestoKsr.cpp
  mixer/QivKsrBusMixer.cpp
  mixer/QivKsrSendRouter.cpp
  log/QivKestoLog.cpp
  mixer/QivKsrRackVoice.cpp
  mixer/QivKsrVoice.cpp
  output/QivLorvAmbisonicsBinauralizer.cpp
  output/QivLorvBinauralEffect.cpp
  output/QivLorvChannelBinauralizer.cpp
  output/QivLorvPluginBinauralizer.cpp
  mixer/QivLorvSpatial.cpp
  playback/core/QivKestoEx.cpp
  playback/player/QivKestoExComplexInfo.cpp
  playback/player/QivKestoExPlaybackControl.cpp
  playback/player/QivKestoExPlayerStart.cpp
  playback/player/QivKestoExSoundPlayer.cpp
  playback/player/QivKestoExSoundVoice.cpp
  monitor/command/QivKestoMonitorCapture.cpp
  playback/player/QivKestoSound.cpp
  mixer/QivKestoBounce.cpp
  voice/QivKestoCodecPlayer.cpp
  voice/QivKestoSgVoice.cpp
  output/QivLorvSasapiVoice.cpp
  output/QivLorvWasapiOutput.cpp
  utf/QivUtf.cpp
  voice/QivKestoKwbFile.cpp
  voice/QivKestoPerfMon.cpp
  voice/QivKestoPlayer.cpp
  voice/QivKestoResampler.cpp
  voice/QivKestoXpaMxVoice.cpp
  voice/QivLorvPcmOutputBuffer.cpp)
if(QIV_BUILD_TESTS)
  # Test fixtures of file-local types (-Wsubobject-linkage).
  qiv_compile_alone(tests/framework
    reflection/TypeRegistryTest.cpp
    utilities/LocalizeTextAttributeTest.cpp
    xml/Selka2XmlSerializerTest.cpp)
  qiv_compile_alone(tests/runtime
    codec/QivKestoCodecPcmTest.cpp
    codec/QivKestoCodecTest.cpp
    codec/QivKestoCodecZelTest.cpp
    codec/QivXpaTest.cpp
    data/QivKestoExKcfTest.cpp
    dsp/QivKfxFftTest.cpp
    LogCapture.cpp
    SpatializerTestSupport.cpp
    playback/player/QivKestoExPlayerStartTest.cpp
    playback/player/QivKestoSoundTest.cpp
    voice/QivLorvPcmOutputBufferTest.cpp)
  # Helpers (ClassOf, display texts, type constants) named alike across the
  # files and like those of MetaKfOoCueSynthTestSupport.h.
  qiv_compile_alone(tests/registry
    KfClassRegistrationTest.cpp
    metadata/MetaKfOoActionTrackTest.cpp
    metadata/MetaKfOoBusMapTest.cpp
    metadata/MetaKfOoCueLinkTest.cpp
    metadata/MetaKfOoCueSheetTest.cpp
    metadata/MetaKfOoDspBusTest.cpp
    metadata/MetaKfOoDspFxBandEQTest.cpp
    metadata/MetaKfOoDspFxBaseTest.cpp
    metadata/MetaKfOoDspFxBuiltinFiltersTest.cpp
    metadata/MetaKfOoDspFxBuiltinMiscTest.cpp
    metadata/MetaKfOoDspFxBuiltinRendererTest.cpp
    metadata/MetaKfOoDspSettingTest.cpp
    metadata/MetaKfOoEventTest.cpp
    metadata/MetaKfOoMidiCueTest.cpp
    metadata/MetaKfOoProjectTest.cpp
    metadata/MetaKfOoSelectorTest.cpp
    metadata/MetaKfOoSoundProgramTest.cpp
    metadata/MetaKfOoTargetPreviewTest.cpp
    metadata/MetaKfOoTextsTest.cpp
    metadata/MetaKfOoTrackTest.cpp
    metadata/MetaKfOoUserSettingsTest.cpp
    metadata/MetaKfOoVoiceParamTest.cpp
    metadata/MetaKfOoWaveformRegionTest.cpp
    metadata/MetaKfOoWaveformTest.cpp
    metadata/MetaKfOoWorkUnitTest.cpp)
endif()
