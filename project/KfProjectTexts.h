#pragma once

#include <initializer_list>
#include <string>

namespace Qivx::Zel2::QivKestoForge::KfCore {

// A user-visible text in the interface language: the installed translation
// when there is one, else the English text unchanged.
std::string TranslateProjectText(const char* englishText);
// The text with %1, %2, ... replaced by the arguments in order; replaced
// arguments are not searched again.
std::string FillArguments(const std::string& text, std::initializer_list<std::string> arguments);
// Text enclosed in double quotes.
std::string Quoted(const std::string& text);

// The notices the conversions of older projects title their reports with.
enum class KfConversionNotice : int {
    LoopInterpretation = 10,
    DefaultSelectorLabel = 11,
    SnapshotBypass = 12,
};
std::string GetConversionNoticeText(KfConversionNotice notice);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
