#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugins/PluginAccessTable.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {
class IKfEffectPluginHost;
}

namespace Qivx::Sprock {

// The saved state of one plug-in instance. Type 2 keeps one opaque chunk;
// type 3 a component state and a controller state.
struct PluginChunk {
    std::int32_t type = 0;
    std::vector<std::uint8_t> chunk;
    std::vector<std::uint8_t> componentState;
    std::vector<std::uint8_t> controllerState;

    bool operator==(const PluginChunk&) const = default;
};

} // namespace Qivx::Sprock

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Sprock::PluginChunk;
using SprockQt::PluginParameterProperties;

// Plug-in types of the descriptions and instances.
inline constexpr std::int32_t kEffectPluginVst2 = SprockQt::kPluginTypeVst2;
inline constexpr std::int32_t kEffectPluginVst3 = SprockQt::kPluginTypeVst3;
inline constexpr std::int32_t kEffectPluginOwnFormat = SprockQt::kPluginTypeOwnFormat;

// What identifies a plug-in: the first four fields of its description.
struct PluginKey {
    std::string effectName;
    std::string vendorName;
    std::int32_t pluginType = 0;
    std::string pluginFileHash;

    bool operator==(const PluginKey&) const = default;
};

// The description of one installed plug-in. A default-constructed one is the
// blank description that a failed lookup gives. Fields marked "kept" are
// carried and compared but not used here.
struct CustomPluginSubInformation {
    std::string effectName;
    std::string vendorName;
    std::int32_t pluginType = 0;
    // Empty in a key matches any hash.
    std::string pluginFileHash;
    std::string previewName;
    std::string furtherText1;  // kept
    // 32 hexadecimal digits.
    std::string vst3ClassId;
    std::string furtherText2;  // kept
    std::int32_t availability = 0;
    std::array<std::int32_t, 3> furtherValues{};  // kept
    std::string pluginFilePath;
    std::string furtherText3;  // kept
    std::int32_t integerSetting = 6;  // kept
    // VST 3: leave the input buses as the plug-in reports them.
    bool keepInputArrangement = false;
    // Never found by a lookup.
    bool excluded = false;
    std::vector<std::string> textList;  // kept

    bool operator==(const CustomPluginSubInformation&) const = default;
    PluginKey GetKey() const { return {effectName, vendorName, pluginType, pluginFileHash}; }
};

// The format an instance is prepared for when it is made.
struct EffectPluginSetup {
    std::int32_t inputChannels = 8;
    std::int32_t outputChannels = 8;
    std::int32_t samplingRate = 48000;
    std::int32_t blockSize = 256;
    bool keepInputArrangement = false;
};

// What a plug-in tells of one parameter: its id, and whether a host may
// automate it, whether it is read-only, and whether its value wraps around.
struct PluginParameterInfo {
    std::int32_t id = 0;
    bool canAutomate = false;
    bool readOnly = false;
    bool wrapAround = false;

    bool operator==(const PluginParameterInfo&) const = default;
};

// One live plug-in instance as the manager reaches it, whatever its type:
// the parameter and state calls of the type's access table.
class EffectPluginInstance {
public:
    static constexpr std::size_t kParameterNameSize = 128;

    virtual ~EffectPluginInstance() = default;

    virtual std::uint32_t GetParameterCount() const = 0;
    // Writes at most `size` bytes into the zero-filled buffer; an index out
    // of range writes nothing.
    virtual void GetParameterName(std::int32_t index, char* buffer, std::size_t size) const = 0;
    // 0 to 1; 0 for an index out of range.
    virtual float GetParameter(std::int32_t index) const = 0;
    // Types that describe no flags: every parameter in range may be
    // automated and written, its id is its index.
    virtual PluginParameterInfo GetParameterInfo(std::int32_t index) const
    {
        if (index < 0 || static_cast<std::uint32_t>(index) >= GetParameterCount())
            return {};
        return {index, true, false, false};
    }
    // Step count and flags as the type's access table gives them; by
    // default the flags of GetParameterInfo.
    virtual PluginParameterProperties GetParameterProperties(std::int32_t index) const
    {
        const PluginParameterInfo info = GetParameterInfo(index);
        return {0, info.canAutomate, info.readOnly, 0};
    }
    virtual void SetParameter(std::int32_t index, float value) = 0;
    // Type 2 fills the chunk, type 3 both states; the manager keeps only
    // the parts of the instance's type.
    virtual PluginChunk GetState(bool preset) const = 0;
    virtual void SetState(bool preset, const PluginChunk& state) = 0;
    // Type 3: suspended, given the new buses and resumed.
    virtual void SetChannelLayout(bool keepInputArrangement, std::int32_t inputs, std::int32_t outputs) = 0;
    // Own format: the configuration parameters and the parameters, each a
    // name and a value, as the plug-in described them when the instance was
    // made. Other types describe none.
    virtual std::vector<std::pair<std::string, float>> GetConfigParameterDescriptions() const { return {}; }
    virtual std::vector<std::pair<std::string, float>> GetParameterDescriptions() const { return {}; }
    // Own format: the parameters of the effect made with these creation
    // settings in the setup's format.
    virtual std::vector<std::pair<std::string, float>> DescribeParametersWithConfig(const std::vector<float>&,
                                                                                    const EffectPluginSetup&) const
    {
        return {};
    }
    virtual bool IsEditorOpen() const { return false; }
    // The instance value of the type's access table (a VSTInstance, a
    // VST3Instance or the own format's plug-in interface); null for an
    // instance the table does not reach.
    virtual void* GetNativeHandle() const { return nullptr; }
};

// Makes the instances of one plug-in type: what a hosting layer installs.
class EffectPluginLoader {
public:
    virtual ~EffectPluginLoader() = default;
    // Null when the plug-in cannot be made (no library, no entry function,
    // refused by the plug-in).
    virtual std::unique_ptr<EffectPluginInstance> CreateInstance(const CustomPluginSubInformation& description,
                                                                 const EffectPluginSetup& setup) = 0;
};

// The owner of the live effect plug-in instances that custom DSP effects and
// instrument tracks refer to by instance id (1 for the first instance made,
// 0 for none; ids are not given again while the manager lives, so an id kept
// past ReleaseAllPluginInstances names no instance). Plug-ins are described
// in a registry; the program has no source of descriptions, so every lookup
// gives the blank description and no instance is made. Instances of a
// registered VST 2.4, VST 3 or own-format plug-in are hosted through the
// plug-in library, each type reached through its access table. Nothing a
// plug-in throws reaches a caller: it is reported on the error stream and
// the call gives its failure value. Everything is guarded by one recursive
// lock; the registry and the loaders are set before use.
class EffectPluginManager {
public:
    EffectPluginManager();
    ~EffectPluginManager();
    EffectPluginManager(const EffectPluginManager&) = delete;
    EffectPluginManager& operator=(const EffectPluginManager&) = delete;

    // For tests: a plug-in to find, and the maker of one type's instances in
    // place of the hosting (which each type has from the start).
    void RegisterPlugin(CustomPluginSubInformation description);
    void SetPluginLoader(std::int32_t pluginType, std::shared_ptr<EffectPluginLoader> loader);

    // The registered descriptions, in registration order.
    const std::vector<CustomPluginSubInformation>& GetPluginList() const;
    const std::vector<PluginKey>& GetPluginKeyList() const;
    // Effect names of outside plug-ins carrying the maker's brand.
    static const std::vector<std::string>& GetBrandedPluginNames();

    // A new instance of the plug-in that the key names; 0 when none was made.
    // Every call makes another instance.
    std::uint64_t GetPluginIDWithCreatePluginIntance(const std::string& effectName, const std::string& vendorName,
                                                     std::int32_t pluginType, const std::string& pluginFileHash);
    // 0 for id 0, an id beyond the table or a released one.
    std::int32_t GetPluginType(std::uint64_t id) const;
    // The availability value of the description found with an empty hash;
    // 0 when none is found.
    std::int32_t GetPluginAvailability(const std::string& effectName, const std::string& vendorName,
                                       std::int32_t pluginType) const;

    // Parameters of an instance by index; an id naming no instance has none,
    // an empty name and value 0, and ignores a value set.
    std::uint32_t GetParameterCount(std::uint64_t id) const;
    // The name the plug-in writes into a 128-byte buffer, its zero bytes
    // removed.
    std::string GetParameterName(std::uint64_t id, std::int32_t index) const;
    float GetParameterValue(std::uint64_t id, std::int32_t index) const;
    // The parameter's description; all flags off for an id naming no
    // instance.
    PluginParameterInfo GetPluginParameterInfo(std::uint64_t id, std::int32_t index) const;
    // The names the graph menus ask by.
    std::uint32_t GetPluginParameterCount(std::uint64_t id) const { return GetParameterCount(id); }
    std::string GetPluginParameterName(std::uint64_t id, std::int32_t index) const
    {
        return GetParameterName(id, index);
    }
    void SetParameterValue(std::uint64_t id, std::int32_t index, float value);
    // Step count and flags normalised to 0 or 1; all 0 for an id naming no
    // instance.
    PluginParameterProperties GetParameterProperties(std::uint64_t id, std::int32_t index) const;
    // Whether the instance's editor is open (VST 2.4 and VST 3 only).
    bool IsEditorOpen(std::uint64_t id) const;

    // The instance's state, typed as the instance: the chunk of a type-2
    // instance, the two states of a type-3 one, nothing else.
    PluginChunk GetPluginState(std::uint64_t id, bool preset) const;
    // Type 2 gets the chunk (also when empty), type 3 the component and then
    // the controller state; other types nothing.
    void RestorePluginState(std::uint64_t id, bool preset, const PluginChunk& state);

    // The descriptions recorded for an own-format instance; empty for any
    // other id.
    std::vector<std::pair<std::string, float>> GetConfigParameterDescriptions(std::uint64_t id) const;
    std::vector<std::pair<std::string, float>> GetParameterDescriptions(std::uint64_t id) const;
    // The parameters an own-format instance's effect describes when made
    // with these creation settings; empty for any other id.
    std::vector<std::pair<std::string, float>> GetParameterDescriptionsWithConfig(std::uint64_t id,
                                                                                  std::vector<float> values) const;

    // A new record that the preview runtime's bridge reads: the 152-byte
    // PluginPreviewRecordVst2 of a VST 2.4 instance, the 224-byte
    // PluginPreviewRecordVst3 of a VST 3 one (with `first` and `second`
    // stored), null for any other id. The manager owns it until the
    // instances are released; it holds addresses of this process.
    void* CreatePreviewRecord(std::uint64_t id, std::int32_t first, std::int32_t second);
    // What the previewer's initialisation sends; nothing fills it.
    std::vector<void*>& GetPreviewPluginList();

    // New counts (both 8 at first) re-arrange every type-3 instance; the
    // current counts change nothing.
    void SetChannelCount(std::int32_t inputs, std::int32_t outputs);
    // The counts as above, and the rate (48000 at first) that own-format
    // instances are made for. Types 2 and 3 are always made at 48000 Hz.
    void SetAudioFormat(std::int32_t channelCount, std::int32_t samplingRate);
    std::int32_t GetInputChannelCount() const;
    std::int32_t GetOutputChannelCount() const;
    std::int32_t GetSamplingRate() const;

    // Releases the instances in id order, with their preview records and
    // descriptions; the next instance gets the next id.
    void ReleaseAllPluginInstances();

    // The plug-in states as the build conversions read them: the chunk of a
    // type-2 instance, the controller state of a type-3 one.
    KfMakeBinary::IKfEffectPluginHost* GetBuildPluginHost();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The id as a 32-bit FxInstanceID field holds it: 0, reported on the error
// stream, for an id the field cannot hold.
std::int32_t ToInstanceIdField(std::uint64_t id);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
