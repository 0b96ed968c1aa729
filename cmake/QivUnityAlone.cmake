# Unity builds (CMAKE_UNITY_BUILD=ON, as tools/test.sh configures) compile each
# target's sources in batches of eight, which cuts the compile time of the
# sanitizer build to a third, as the batch shares headers and inline code.
# The files below define a file-local name (anonymous namespace, static) or a
# using-directive that another file of the same target clashes with, so they
# compile alone. When a new file breaks a unity build with a redefinition or
# an ambiguous name, add it here under its target's folder.
function(qiv_compile_alone folder)
  list(TRANSFORM ARGN PREPEND "${CMAKE_SOURCE_DIR}/${folder}/" OUTPUT_VARIABLE files)
  set_source_files_properties(${files} DIRECTORY "${CMAKE_SOURCE_DIR}/${folder}"
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

qiv_compile_alone(build
  convert/KfMakeKcbSequence.cpp
  convert/KfMakeKcbTrack.cpp
  convert/KfMakeKcbWaveform.cpp
  encode/MaterialEncoder.cpp
  tables/KcfHeaderTable.cpp
  tables/KcfSchemas.cpp)
qiv_compile_alone(framework
  reflection/EnumTypeInfo.cpp
  reflection/ObjectFactory.cpp
  xml/Selka2XmlSerializer.cpp)
qiv_compile_alone(project
  KfProjectManagementComponent.cpp
  KfProjectReLink.cpp
  KfSearchObjectUtility.cpp
  operations/KfObjectBaseNames.cpp
  operations/KfProjectGeneratorWorkUnits.cpp
  operations/KfProjectReLinkBlocks.cpp
  operations/KfProjectReLinkDsp.cpp
  operations/KfProjectReLinkTavens.cpp
  operations/KfProjectReLinkWorkUnit.cpp
  operations/KfReLinkResolvers.cpp)
qiv_compile_alone(registry
  metadata/MetaKfOoBase.cpp
  metadata/MetaKfOoCue.cpp
  metadata/MetaKfOoMidiCue.cpp
  metadata/MetaKfOoSoundProgram.cpp
  metadata/MetaKfOoTrack.cpp
  metadata/MetaKfOoVoiceParam.cpp
  metadata/MetaKfOoWaveformRegion.cpp)

qiv_compile_alone(build/orchestration
  KfMakeKestoFileKwb.cpp
  KfMakeKestoFilePaths.cpp
  KfSoundProgramCueSheet.cpp
  descriptions/KcbInfoXml.cpp
  descriptions/KfMakeKcfJsonFile.cpp)
qiv_compile_alone(script
  KfApiMessage.cpp
  commands/ApiLinkCommands.cpp
  commands/ApiProjectCommands.cpp
  commands/ApiTavenCommands.cpp
  commands/ApiTreeQueryCommands.cpp)
qiv_compile_alone(runtime
  codec/QivKestoCodec.cpp
  codec/QivKestoCodecPcm.cpp
  codec/QivKestoCodecXpa.cpp
  codec/QivKestoCodecZel.cpp
  codec/QivXpa.cpp
  monitor/QivKestoLog.cpp)
qiv_compile_alone(editing
  KfDeleteBlock.cpp
  KfTimelineCreation.cpp)
if(QIV_BUILD_TESTS)
  qiv_compile_alone(tests/app
    CommandlineSafeSaveTest.cpp)
  qiv_compile_alone(tests/build
    encode/KfMakeKwbPrepareTest.cpp
    encode/MaterialEncodeTest.cpp
    encode/PrefetchFileMakerTest.cpp
    encode/WaveOperationsTest.cpp
    orchestration/MakeBinariesTest.cpp
    utf/QivUtfDefScriptTest.cpp)
  qiv_compile_alone(tests/framework
    objects/Selka2TreeTest.cpp
    reflection/TypeRegistryTest.cpp
    utilities/FileUtilityCopyTest.cpp
    utilities/FileUtilityQueriesTest.cpp
    utilities/LocalizeTextAttributeTest.cpp
    xml/Selka2XmlSerializerTest.cpp)
  qiv_compile_alone(tests/model
    KfLanguageMaterialResolverTest.cpp
    KfObjectQueriesTest.cpp
    KfOoDspFxBuiltinTest.cpp
    KfOoDspFxTest.cpp
    KfPlaybackLengthTest.cpp)
  qiv_compile_alone(tests/runtime
    codec/QivKestoCodecPcmTest.cpp
    codec/QivKestoCodecTest.cpp
    codec/QivKestoCodecZelTest.cpp
    codec/QivXpaTest.cpp
    dsp/QivKfxFftTest.cpp)
  qiv_compile_alone(tests/project
    KfProjectWriterTest.cpp
    KfSearchObjectUtilityTest.cpp
    KfWorkUnitUtilityTest.cpp
    core/EffectPluginManagerTest.cpp
    operations/KfProjectReLinkCueActionsTest.cpp
    operations/KfProjectReLinkTavensTest.cpp
    operations/KfUniqueNamesTest.cpp)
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
  qiv_compile_alone(tests/editing
    ProjectUtilityTest.cpp)
  qiv_compile_alone(tests/script
    ApiTavenCommandsTest.cpp
    ApiTreeAndValueCommandsTest.cpp)
endif()
