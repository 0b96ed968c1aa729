#include "registry/KfBuildMessageTexts.h"

#include <map>
#include <utility>
#include <vector>

#include "framework/utilities/LocalizeTextAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeBuilds {

namespace {

using SprockQt::Attributes::LocaleText;
using SprockQt::Attributes::LocalizeTextAttribute;

struct BuildMessageRow {
    GenerateMessages id;
    const char* english;
    // Null where the catalogue has only the English text here.
    const char* japanese;
};

// One row per message, ascending by id. Markers count from "%0" or "%1";
// only the order of their numbers matters.
const BuildMessageRow kBuildMessageRows[] = {
    {BuildMessage::CategoryCueLimitsOverMaximum,
     "ERR#The total value of the Cue Limits set in categories is over the maximum allowed (65535).", nullptr},
    {BuildMessage::DuplicatedCategoryId, "ERR#Category ID:\"%0\" is duplicated.", nullptr},
    {BuildMessage::SendBusNameNotFound,
     "ERR#The Bus name (\"%3\") specified in the send destination of the \"%2 Graph of Automation \"%1\" does not "
     "exist. Please add the bus to the Mixer or change the send busname. Path: \"%4\"",
     "ERR#オートメーション \"%1\" のグラフタイプ \"%2\" のセンド先に指定されているバス名(\"%3\")が存在しません。"
     "ミキサーにバスを追加するまたはセンド先バス名を変更してください。パス: \"%4\""},
    {BuildMessage::UnsupportedSoundGeneratorWaveform, "ERR#Unsupported waveform type is set to SoundGenerator.",
     nullptr},
    {BuildMessage::CurrentConfigNotFound, "WARN#The current Config can not be found. It creates with specified value.",
     nullptr},
    {BuildMessage::TargetTypeNotImplemented, "ERR#This target type is not implemented yet. : %0", nullptr},
    {BuildMessage::TavenReferenceNotCategory, "ERR#TAVEN reference type is set to something other than category. : %0",
     nullptr},
    {BuildMessage::TavenCategoryRandom, "ERR#Can not set random for TAVEN category. : %0", nullptr},
    {BuildMessage::TavenWithoutGraph, "WARN#There is no graph in TAVEN. This TAVEN is not exported.(%1)", nullptr},
    {BuildMessage::MixerTavenDefaultValuesDiffer,
     "Mixer (%1) has a pair of mixer TAVENs with the same TAVEN controls (%2) , but their default control values "
     "are different. The default control value for either one will be ignored.",
     "ミキサー (%1) には同一のTAVENコントロール (%2) を持つミキサーTAVENのペアがありますが、"
     "それらのデフォルトコントロール値は異なっています。どちらか一方のデフォルトコントロール値は無視されます。"},
    {BuildMessage::MixerTavenGraphTypeInvalid, "A graph type of Mixer (%1) TAVEN is invalid.",
     "ミキサーTAVEN (%1) のグラフタイプが不正です。"},
    {BuildMessage::VoicePoolForChannelConfigMissing,
     "ERR#Voice pool for channel configuration \"%1\" does not exist. Please add a voice pool that includes \"%2\" "
     "channels in the channel range.",
     "ERR#\"%1\"のチャンネル構成に適したボイスプール がありません。\"%2\" "
     "チャンネルを範囲に含むボイスプールを追加してください。"},
    {BuildMessage::OutputPortForChannelConfigMissing,
     "ERR#Output port \"%2\" for channel configuration \"%1\" does not exist. Please add an output port named "
     "\"%2\".",
     "ERR#\"%1\"のチャンネル構成に適した出力ポート \"%2\" がありません。\"%2\" "
     "という名前の出力ポートを追加してください。"},
};

} // namespace

void RegisterBuildMessages()
{
    std::map<int, LocalizeTextAttribute> messages;
    for (const BuildMessageRow& row : kBuildMessageRows) {
        std::vector<LocaleText> texts{LocaleText(row.english)};
        if (row.japanese != nullptr) {
            texts.emplace_back(kLocaleNameJapanese, row.japanese);
        }
        // The first entry of an id stands.
        messages.try_emplace(static_cast<int>(row.id), std::move(texts));
    }
    LocalizeTextAttribute::RegisterTexts(GenerateMessagesType, std::move(messages));
}

} // namespace Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeBuilds
