#pragma once

#include <span>

#include <QString>

#include "registry/KfLocalizeMessageSets.h"

// The texts of the message catalogue as the tables of registry/messages hold
// them, one table per group of sets; the build turns each table into C++.
namespace Qivx::Zel2::QivKestoForge::KfLocalize {

// A text of an entry, made into its string when the program was built: the
// catalogue takes it as it stands, with nothing converted or copied when the
// program starts.
using MessageText = QString (*)();

// One entry. A null text is a language the entry has no text in: a lookup in
// that language gives the English text.
struct MessageRow {
    int id;
    MessageText english;
    MessageText japanese;
    MessageText chinese;
};

struct MessageSetRows {
    const ::Qivx::TypeInfo* messageSet;
    std::span<const MessageRow> rows;
};

// The sets of one table, in its order, each with its entries in theirs.
using MessageGroup = std::span<const MessageSetRows>;

// The groups in the order the catalogue registers them; one table each.
#define QIV_KF_MESSAGE_GROUPS(X) \
    X(CoreMessages)              \
    X(BuildMessages)             \
    X(ErrorMessages)             \
    X(MenuMessages)              \
    X(WarningMessages)           \
    X(ViewTexts)                 \
    X(MenuTexts)

#define QIV_KF_DECLARE_MESSAGE_GROUP(Group) extern const MessageGroup k##Group;
QIV_KF_MESSAGE_GROUPS(QIV_KF_DECLARE_MESSAGE_GROUP)
#undef QIV_KF_DECLARE_MESSAGE_GROUP

} // namespace Qivx::Zel2::QivKestoForge::KfLocalize
