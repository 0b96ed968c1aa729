#include "project/KfProjectTexts.h"

#include <initializer_list>
#include <vector>

#include <QCoreApplication>

namespace Qivx::Zel2::QivKestoForge::KfCore {

std::string TranslateProjectText(const char* englishText)
{
    return QCoreApplication::translate("KfProject", englishText).toStdString();
}

std::string FillArguments(const std::string& text, std::initializer_list<std::string> arguments)
{
    std::vector<std::string> values(arguments);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < values.size()) {
                out += values[index];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string GetConversionNoticeText(KfConversionNotice notice)
{
    switch (notice) {
    case KfConversionNotice::LoopInterpretation:
        return TranslateProjectText(
            "Material loop interpretation function is supported from Ver.3.35.00.\n"
            "If \"Use All Markers\" is set in the \"LoopInterpretation\" setting, all markers included in the "
            "waveform file are subject to loop information.\n"
            "In order to maintain the loop information of the project created before Ver.3.35.00, change the "
            "\"LoopInterpretation\" setting which is \"Use All Markers\" to \"Use Loop Markers\".");
    case KfConversionNotice::DefaultSelectorLabel:
        return TranslateProjectText(
            "SelectorLabel was applied to \"DefaultSelectorLabel\" of Selector\n"
            "because playback of a Cue using a Selector on a player not set with a SelectorLabel causes a "
            "preview error.");
    case KfConversionNotice::SnapshotBypass:
        return TranslateProjectText(
            "The effect bypass on the snapshot side is different from the effect bypass of the DSP setting. "
            "The effects bypass on the snapshot side has been changed to the bypass setting on the DSP setting "
            "side.");
    }
    return std::string();
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
