#include "build/convert/KfMakeBinaryItemBase.h"

#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "framework/utilities/LocalizeTextAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem {

using SprockQt::Attributes::LocalizeTextAttribute;
using KfLocalize::KfLocalizeBuilds::GenerateMessagesType;

namespace {

namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

void Call(const TextCallback& channel, const std::string& text)
{
    if (channel) {
        channel(text);
    }
}

// Ids the conversions report that the build message set has no entry for:
// without a text of their own the report would be empty and, lacking its
// "ERR#", not counted as an error. The same text in every language.
const char* OwnText(BuildMessageId id)
{
    switch (static_cast<int>(id)) {
    case static_cast<int>(BuildMessage::SelectorLabelNotOfEventTarget):
        return "ERR#The selector label of the action does not belong to the object the event refers to. \"%0\"";
    case static_cast<int>(BuildMessage::SnapshotNotOfEventTarget):
        return "ERR#The DSP bus snapshot of the action does not belong to the object the event refers to. \"%0\"";
    case static_cast<int>(BuildMessage::StreamKwbUnreadable):
        return "ERR#The stream wave bank \"%1\" of cuesheet \"%0\" cannot be read.";
    default: return nullptr;
    }
}

std::string MessageText(BuildMessageId id, std::vector<std::string> arguments)
{
    if (const char* own = OwnText(id)) {
        return SprockQt::Attributes::FillMessageArguments(QString::fromUtf8(own), std::move(arguments));
    }
    return LocalizeTextAttribute::GetTextWithArguments(GenerateMessagesType, static_cast<int>(id),
                                                       std::move(arguments));
}

void CallWithArgs(const TextCallback& channel, BuildMessageId id, std::vector<std::string>&& arguments)
{
    std::vector<std::string> taken(std::move(arguments));
    arguments.clear();
    if (channel) {
        channel(MessageText(id, std::move(taken)));
    }
}

void MoveInto(TextCallback& channel, TextCallback& callback)
{
    channel = std::move(callback);
    callback = nullptr;
}

} // namespace

FormatVersion FormatVersion::FromPacked(std::uint32_t packed)
{
    return {static_cast<std::int16_t>((packed >> 24) & 0xFF), static_cast<std::int16_t>((packed >> 16) & 0xFF),
            static_cast<std::int16_t>((packed >> 8) & 0xFF), static_cast<std::int16_t>(packed & 0xFF)};
}

bool FormatVersion::IsUnknown() const { return Major == -1 || Minor == -1 || Patch == -1 || Build == -1; }

bool FormatVersion::IsAtLeast(const FormatVersion& fixed) const
{
    if (IsUnknown()) {
        return true;
    }
    const std::int16_t mine[] = {Major, Minor, Patch, Build};
    const std::int16_t theirs[] = {fixed.Major, fixed.Minor, fixed.Patch, fixed.Build};
    for (int part = 0; part < 4; ++part) {
        if (mine[part] != theirs[part]) {
            return mine[part] > theirs[part];
        }
    }
    return true;
}

KfMakeBinaryItemBase::~KfMakeBinaryItemBase() = default;

void KfMakeBinaryItemBase::SetMessageCallback(TextCallback&& callback) { MoveInto(mMessageCallback, callback); }

void KfMakeBinaryItemBase::SetWarningCallback(TextCallback&& callback) { MoveInto(mWarningCallback, callback); }

void KfMakeBinaryItemBase::SetDebugCallback(TextCallback&& callback) { MoveInto(mDebugCallback, callback); }

void KfMakeBinaryItemBase::ReportMessage(const std::string& text) const { Call(mMessageCallback, text); }

void KfMakeBinaryItemBase::ReportMessageId(BuildMessageId id) const
{
    if (mMessageCallback) {
        mMessageCallback(MessageText(id, {}));
    }
}

void KfMakeBinaryItemBase::ReportMessageWithArgs(BuildMessageId id, std::vector<std::string>&& arguments) const
{
    CallWithArgs(mMessageCallback, id, std::move(arguments));
}

void KfMakeBinaryItemBase::ReportWarning(const std::string& text) const { Call(mWarningCallback, text); }

void KfMakeBinaryItemBase::ReportWarningWithArgs(BuildMessageId id, std::vector<std::string>&& arguments) const
{
    CallWithArgs(mWarningCallback, id, std::move(arguments));
}

bool KfMakeBinaryItemBase::RegisterBuildObject(KfTomObjects::KfTomBase* object) const
{
    if (mCueSheet) {
        BuildObjectRegistry::Register(*mCueSheet, object);
        return true;
    }
    if (mConfig) {
        BuildObjectRegistry::Register(*mConfig, object);
        return true;
    }
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem
