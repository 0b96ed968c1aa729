#pragma once

#include <QString>

#include "framework/reflection/TypeInfo.h"

// The message sets of the message catalogue: each an enumeration whose values
// are the ids of one group of user messages. A set's record is the first key
// under which the catalogue stores and finds its messages, so two sets may
// use the same id.
//
// Scope, then set; one line each.
#define QIV_KF_MESSAGE_SETS(X)                         \
    X(KfLocalizeBuilds, GenerateMessages)              \
    X(KfLocalizeBuilds, Messages)                      \
    X(KfLocalizeMenu, BounceMenu)                      \
    X(KfLocalizeMenu, BuildMenu)                       \
    X(KfLocalizeMenu, EditMenu)                        \
    X(KfLocalizeMenu, Error)                           \
    X(KfLocalizeMenu, FileMenu)                        \
    X(KfLocalizeMenu, HelpMenu)                        \
    X(KfLocalizeMenu, MainMenu)                        \
    X(KfLocalizeMenu, Message)                         \
    X(KfLocalizeMenu, PreviewMenu)                     \
    X(KfLocalizeMenu, ToolMenu)                        \
    X(KfLocalizeMenu, ViewMenu)                        \
    X(KfLocalizeMenu, ViewTabName)                     \
    X(KfLocalizeMenu, ViewWidgetName)                  \
    X(KfLocalizeMenu, Warning)                         \
    X(KfLocalizeKfCore, KfCoreLocalizeMessages)        \
    X(KfLocalizeMessagesError, MessagesError)          \
    X(KfLocalizeMessagesWarning, MessagesWarning)      \
    X(KfLocalizeMessagesMenu, MessagesMenu)            \
    X(KfLocalizeViews, TavenListHeaderText)            \
    X(KfLocalizeViews, AutomationListHeaderText)       \
    X(KfLocalizeViews, Channels)                       \
    X(KfLocalizeViews, ColumnHeaderOder)               \
    X(KfLocalizeViews, CurveTypeDisplayName)           \
    X(KfLocalizeViews, DialogButtonText)               \
    X(KfLocalizeViews, DspSettingItemDeleteTexts)      \
    X(KfLocalizeViews, ExternalLinkCueWindowType)      \
    X(KfLocalizeViews, FileManagerCategoryTabNames)    \
    X(KfLocalizeViews, FilterTypeMenu)                 \
    X(KfLocalizeViews, FolderType)                     \
    X(KfLocalizeViews, FormAddWorkUnitInfo)            \
    X(KfLocalizeViews, FormType)                       \
    X(KfLocalizeViews, ListColumnTextAddLanguageSetting) \
    X(KfLocalizeViews, ListColumnTextBeatSyncEditor)   \
    X(KfLocalizeViews, ListColumnTextBookMarkList)     \
    X(KfLocalizeViews, ListColumnTextExprotCueSheetCsv) \
    X(KfLocalizeViews, ListColumnTextGameVariableEditor) \
    X(KfLocalizeViews, ListColumnTextLanguageMaterialFiles) \
    X(KfLocalizeViews, ListColumnTextLanguageSelector) \
    X(KfLocalizeViews, ListColumnTextOverlapCueId)     \
    X(KfLocalizeViews, ListColumnTextPreviewGameVariable) \
    X(KfLocalizeViews, ListColumnTextPreviewMoreInfox) \
    X(KfLocalizeViews, ListColumnTextRandomWeight)     \
    X(KfLocalizeViews, ListColumnTextSaveBinaryMulti)  \
    X(KfLocalizeViews, ListColumnTextSelectorEditor)   \
    X(KfLocalizeViews, ListColumnTextSpeakerSetting)   \
    X(KfLocalizeViews, ListColumnTextTrackTransition)  \
    X(KfLocalizeViews, ListCoumnTextWrongWaveForm)     \
    X(KfLocalizeViews, ListViewTabMenus)               \
    X(KfLocalizeViews, ListViewTabName)                \
    X(KfLocalizeViews, LocalizeArray)                  \
    X(KfLocalizeViews, LocalizeKsr32BandEQ)            \
    X(KfLocalizeViews, LocalizeWords)                  \
    X(KfLocalizeViews, PresetDialogType)               \
    X(KfLocalizeViews, PreviewModeLabel)               \
    X(KfLocalizeViews, PreviewMoreInfoListHeaderText)  \
    X(KfLocalizeViews, PreviewMoreInfoMessages)        \
    X(KfLocalizeViews, PropertyListMenu)               \
    X(KfLocalizeViews, PropertySettingTreeCategory)    \
    X(KfLocalizeViews, PropertySettingTree)            \
    X(KfLocalizeViews, KavunViewSplitBarText)          \
    X(KfLocalizeViews, SearchTypes)                    \
    X(KfLocalizeViews, SelectorTag)                    \
    X(KfLocalizeViews, SessionMessages)                \
    X(KfLocalizeViews, ToolStripDeleteMessages)        \
    X(KfLocalizeViews, UniversalTrackMenuTips)         \
    X(KfLocalizeViews, UniversalTrackMenus)            \
    X(KfLocalizeViews, WarnMessage)

// Each set is an enumeration of message ids, with `<Set>Type` its record: a
// copy of the set's shared record, made before `main`. Code that runs before
// `main` uses TypeInfoOf of the set instead.
#define QIV_KF_DECLARE_MESSAGE_SET(Scope, Set)                                   \
    namespace Qivx::Zel2::QivKestoForge::KfLocalize::Scope {                     \
    enum class Set : int {};                                                     \
    extern const ::Qivx::TypeInfo Set##Type;                                     \
    }
QIV_KF_MESSAGE_SETS(QIV_KF_DECLARE_MESSAGE_SET)
#undef QIV_KF_DECLARE_MESSAGE_SET

namespace Qivx::Zel2::QivKestoForge::KfLocalize {

// The locale tags of the catalogue's Chinese and Japanese texts.
extern const QString kLocaleNameChinese;
extern const QString kLocaleNameJapanese;

// "<scope>::<set>" of a message set, as the tables name it; null for a type
// that is no message set.
const char* GetMessageSetName(const ::Qivx::TypeInfo& messageSet);

} // namespace Qivx::Zel2::QivKestoForge::KfLocalize
