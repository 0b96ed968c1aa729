#include "registry/KfMessageCatalogue.h"

#include <utility>
#include <vector>

#include "framework/utilities/LocalizeTextAttribute.h"
#include "registry/KfBuildMessageTexts.h"
#include "registry/KfMessageTables.h"

namespace Qivx::Zel2::QivKestoForge::KfLocalize {

namespace {

using SprockQt::Attributes::LocaleText;
using SprockQt::Attributes::LocalizeMessageTable;

LocalizeMessageTable MakeTable(std::span<const MessageRow> rows)
{
    LocalizeMessageTable table;
    for (const MessageRow& row : rows) {
        std::vector<LocaleText> texts{LocaleText(QString(), row.english())};
        if (row.japanese != nullptr)
            texts.emplace_back(kLocaleNameJapanese, row.japanese());
        if (row.chinese != nullptr)
            texts.emplace_back(kLocaleNameChinese, row.chinese());
        // An id listed twice keeps its first entry.
        table.try_emplace(row.id, std::move(texts));
    }
    return table;
}

void RegisterGroup(MessageGroup group)
{
    for (const MessageSetRows& set : group) {
        LocalizeMessageTable table = MakeTable(set.rows);
        SprockQt::Attributes::RegisterLocalizeTexts(*set.messageSet, table);
    }
}

} // namespace

void RegisterCoreMessages() { RegisterGroup(kCoreMessages); }
void RegisterErrorMessages() { RegisterGroup(kErrorMessages); }
void RegisterMenuMessages() { RegisterGroup(kMenuMessages); }
void RegisterWarningMessages() { RegisterGroup(kWarningMessages); }
void RegisterViewTexts() { RegisterGroup(kViewTexts); }
void RegisterMenuTexts() { RegisterGroup(kMenuTexts); }

void KfLocalizeBuilds::RegisterBuildMessages() { RegisterGroup(kBuildMessages); }

void MakeLocalizedTexts()
{
    RegisterCoreMessages();
    KfLocalizeBuilds::RegisterBuildMessages();
    RegisterErrorMessages();
    RegisterMenuMessages();
    RegisterWarningMessages();
    RegisterViewTexts();
    RegisterMenuTexts();
}

} // namespace Qivx::Zel2::QivKestoForge::KfLocalize
