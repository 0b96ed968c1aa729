#pragma once

#include <string>
#include <vector>

#include <QString>

#include "framework/reflection/Attribute.h"
#include "registry/KfEnumDisplayTables.h"
#include "registry/KfEnumRegistration.h"

// Inside the registry: how the enum tables are written, one row per member,
// and the tables that the start-up step registers from other files.
namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// Turns an English source text into the display text of its context.
using TranslateText = QString (*)(const char* sourceText);

QString TranslateInMemberListContext(const char* sourceText);
QString TranslateInQObjectContext(const char* sourceText);

// One member: value, internal name, display text (none when null) and marks.
struct EnumRow {
    int value;
    std::string name;
    const char* text = nullptr;
    bool hidden = false;
    // The display text is shown as written, in every language.
    bool untranslated = false;

    EnumRow Hidden() const;
    EnumRow Untranslated() const;
};

EnumRow Row(int value, std::string name, const char* text = nullptr);

// A member's attributes in their fixed order: the display text (when it has
// one, translated unless marked untranslated), then the hidden mark (when
// hidden). A graph description goes after them.
std::vector<Attribute*> MemberAttributes(const char* text, bool untranslated, TranslateText translate, bool hidden);

// The table of the rows; of a repeated value the first row stays.
EnumEntries BuildEnumRows(const std::vector<EnumRow>& rows, TranslateText translate);

template <class E>
void RegisterEnumRows(const std::vector<EnumRow>& rows, TranslateText translate = &TranslateInMemberListContext)
{
    RegisterEnumTypeOf<E>(BuildEnumRows(rows, translate));
}

// The TAVEN control graph types.
void RegisterTavenControlGraphTypes();

// The encoding, channel and routing enums.
void RegisterEncryptionKeyTypes();
void RegisterSideChainInputs();
void RegisterStreamTypes();
void RegisterEncodeTypes();
void RegisterXpaQualities();
void RegisterHrtfTypes();
void RegisterInputChannelTypes();
void RegisterLoopInterpretations();
void RegisterChannelConfigurations();
void RegisterSpatializerTypes();

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
