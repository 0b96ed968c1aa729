#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "build/convert/BuildObjectRegistry.h"
#include "registry/KfBuildMessageTexts.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem {

// A binary format version: major, minor, patch, build. A part of -1 means
// the version is unknown.
struct FormatVersion {
    std::int16_t Major = -1;
    std::int16_t Minor = -1;
    std::int16_t Patch = -1;
    std::int16_t Build = -1;

    // From the project's packed form, one byte per part, major in the top byte.
    static FormatVersion FromPacked(std::uint32_t packed);
    bool IsUnknown() const;
    // Whether this version is the given one or newer; an unknown version
    // counts as newer than any.
    bool IsAtLeast(const FormatVersion& fixed) const;

    friend bool operator==(const FormatVersion&, const FormatVersion&) = default;
};

using BuildMessageId = KfLocalize::KfLocalizeBuilds::GenerateMessages;
using TextCallback = std::function<void(const std::string&)>;

// The base of every converter item of both binaries. An item is a short-lived
// value made from the item it runs in, so that the report channels, the roots
// and the format versions reach every level of a conversion. Destroying an
// item never frees build objects.
class KfMakeBinaryItemBase {
public:
    KfMakeBinaryItemBase() = default;
    // Made from a parent item: copies of its channels, shares of its roots,
    // its format versions.
    KfMakeBinaryItemBase(const KfMakeBinaryItemBase& parent) = default;
    KfMakeBinaryItemBase& operator=(const KfMakeBinaryItemBase&) = default;
    virtual ~KfMakeBinaryItemBase();

    // Each moves the callable in and leaves the argument empty.
    void SetMessageCallback(TextCallback&& callback);
    void SetWarningCallback(TextCallback&& callback);
    void SetDebugCallback(TextCallback&& callback);
    const TextCallback& GetMessageCallback() const { return mMessageCallback; }
    const TextCallback& GetWarningCallback() const { return mWarningCallback; }
    // Items that trace call it themselves with texts that begin "DEBUG#".
    const TextCallback& GetDebugCallback() const { return mDebugCallback; }

    // Reports on a channel that is not set are dropped. The channel is the
    // one the call names, whatever level prefix the text carries.
    void ReportMessage(const std::string& text) const;
    void ReportMessageId(BuildMessageId id) const;
    // The arguments fill the text's markers in order; the list is taken
    // over, so it is empty afterwards whether or not the channel is set.
    void ReportMessageWithArgs(BuildMessageId id, std::vector<std::string>&& arguments) const;
    void ReportWarning(const std::string& text) const;
    void ReportWarningWithArgs(BuildMessageId id, std::vector<std::string>&& arguments) const;

    const std::shared_ptr<KfTomObjects::KfTomConfig>& GetConfig() const { return mConfig; }
    void SetConfig(std::shared_ptr<KfTomObjects::KfTomConfig> config) { mConfig = std::move(config); }
    const std::shared_ptr<KfTomObjects::KfTomCueSheet>& GetCueSheet() const { return mCueSheet; }
    void SetCueSheet(std::shared_ptr<KfTomObjects::KfTomCueSheet> cueSheet) { mCueSheet = std::move(cueSheet); }

    const FormatVersion& GetKcbFormatVersion() const { return mKcbFormatVersion; }
    void SetKcbFormatVersion(const FormatVersion& version) { mKcbFormatVersion = version; }
    const FormatVersion& GetKcfFormatVersion() const { return mKcfFormatVersion; }
    void SetKcfFormatVersion(const FormatVersion& version) { mKcfFormatVersion = version; }

    // A new build object with its defaults, registered under the item's cue
    // sheet, else under its configuration; null when the item has neither.
    template <class T>
    T* NewBuildObject() const
    {
        static_assert(std::is_base_of_v<KfTomObjects::KfTomBase, T>);
        auto object = std::make_unique<T>();
        if (!RegisterBuildObject(object.get())) {
            return nullptr;
        }
        return object.release();
    }

private:
    // False, and the object stays the caller's, when there is no root.
    bool RegisterBuildObject(KfTomObjects::KfTomBase* object) const;

    TextCallback mMessageCallback;
    TextCallback mWarningCallback;
    TextCallback mDebugCallback;
    std::shared_ptr<KfTomObjects::KfTomConfig> mConfig;
    std::shared_ptr<KfTomObjects::KfTomCueSheet> mCueSheet;
    FormatVersion mKcbFormatVersion;
    FormatVersion mKcfFormatVersion;
};

// A new list of the same pointers ordered by the comparator (whether its
// first argument goes first). Equal keys end in no particular order.
template <class T, class Compare>
std::vector<T*> SortedCopy(const std::vector<T*>& list, Compare compare)
{
    std::vector<T*> sorted(list);
    std::sort(sorted.begin(), sorted.end(), compare);
    return sorted;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem
