#pragma once

#include <string>

// The questions that a drop or paste asks before it renames, relinks or
// converts objects, asked through the core manager's prompt. Boxes with
// "Applies to all thereafter" clear `askAgain` when it was ticked; a box
// whose added button was not pressed sets `cancelled`.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

namespace Utils {

// Answer words of the link and action-track questions.
constexpr int kAnswerKeepBoth = 0x1000;
constexpr int kAnswerReLink = 0x1;
constexpr int kAnswerConvertExternal = 0x10;
// Standard buttons of the category-switch question.
constexpr int kStandardOk = 0x400;
constexpr int kStandardCancel = 0x400000;

// Mode 1 copy, 2 move; other modes leave the text empty.
bool ConfirmSameNameObject(KfCoreManager* coreManager, int mode, const std::string& name, bool& askAgain);
int ConfirmActionTrackReference(KfCoreManager* coreManager, int mode, const std::string& cueName, bool& askAgain,
                                bool& cancelled);
// Here `askAgain` becomes the negation of the tick.
int ConfirmCueLinkTargetCopy(KfCoreManager* coreManager, const std::string& cueName, bool& askAgain,
                             bool& cancelled);
int ConfirmCueLinkReference(KfCoreManager* coreManager, int mode, const std::string& cueName, bool& askAgain,
                            bool& cancelled);
void WarnCategoryLimit(KfCoreManager* coreManager);
// kStandardOk or kStandardCancel.
int ConfirmSwitchCategory(KfCoreManager* coreManager);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
