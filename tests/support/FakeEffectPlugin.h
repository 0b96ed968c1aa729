#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "project/core/EffectPluginManager.h"

// A plug-in kind for tests that link the project library: its instances
// keep the parameters they are given and hand back the last state they were
// given. Header only, so that every test program above the project library
// can use it without linking more.
namespace QivTest {

class FakeEffectPluginKind : public Qivx::Zel2::QivKestoForge::KfCore::EffectPluginLoader {
public:
    using Parameters = std::vector<std::pair<std::string, float>>;
    using Description = Qivx::Zel2::QivKestoForge::KfCore::CustomPluginSubInformation;
    using Setup = Qivx::Zel2::QivKestoForge::KfCore::EffectPluginSetup;
    using PluginChunk = Qivx::Sprock::PluginChunk;

    // What the kind saw, shared with its instances.
    struct Record {
        // Effect names of the instances made, in order.
        std::vector<std::string> created;
        std::vector<Setup> setups;
        // Every SetParameter call: effect name, index, value.
        struct Set {
            std::string effectName;
            int index;
            float value;
        };
        std::vector<Set> parameterSets;
        // Every GetParameterInfo call: effect name and index.
        std::vector<std::pair<std::string, int>> parameterInfoQueries;
        int channelLayoutChanges = 0;
        // When set, every channel change throws it after counting.
        std::string channelChangeFailure;
        int released = 0;
    };

    class Instance : public Qivx::Zel2::QivKestoForge::KfCore::EffectPluginInstance {
    public:
        Instance(std::shared_ptr<Record> record, std::string effectName, Parameters parameters, PluginChunk state,
                 Parameters configDescriptions = {}, Parameters parameterDescriptions = {})
            : record_(std::move(record)), effectName_(std::move(effectName)), parameters_(std::move(parameters)),
              state_(std::move(state)), configDescriptions_(std::move(configDescriptions)),
              parameterDescriptions_(std::move(parameterDescriptions))
        {
        }
        ~Instance() override { ++record_->released; }

        std::uint32_t GetParameterCount() const override { return static_cast<std::uint32_t>(parameters_.size()); }
        void GetParameterName(std::int32_t index, char* buffer, std::size_t size) const override
        {
            if (index < 0 || static_cast<std::size_t>(index) >= parameters_.size())
                return;
            const std::string& name = parameters_[static_cast<std::size_t>(index)].first;
            std::memcpy(buffer, name.data(), std::min(size, name.size()));
        }
        float GetParameter(std::int32_t index) const override
        {
            return index >= 0 && static_cast<std::size_t>(index) < parameters_.size()
                       ? parameters_[static_cast<std::size_t>(index)].second
                       : 0.0f;
        }
        Qivx::Zel2::QivKestoForge::KfCore::PluginParameterInfo GetParameterInfo(std::int32_t index) const override
        {
            record_->parameterInfoQueries.emplace_back(effectName_, index);
            if (index >= 0 && static_cast<std::size_t>(index) < infos_.size())
                return infos_[static_cast<std::size_t>(index)];
            return EffectPluginInstance::GetParameterInfo(index);
        }
        void SetParameterInfos(std::vector<Qivx::Zel2::QivKestoForge::KfCore::PluginParameterInfo> infos)
        {
            infos_ = std::move(infos);
        }
        void SetParameter(std::int32_t index, float value) override
        {
            record_->parameterSets.push_back({effectName_, index, value});
            if (index >= 0 && static_cast<std::size_t>(index) < parameters_.size())
                parameters_[static_cast<std::size_t>(index)].second = value;
        }
        PluginChunk GetState(bool) const override { return state_; }
        void SetState(bool, const PluginChunk& state) override { state_ = state; }
        void SetChannelLayout(bool, std::int32_t, std::int32_t) override
        {
            ++record_->channelLayoutChanges;
            if (!record_->channelChangeFailure.empty())
                throw std::runtime_error(record_->channelChangeFailure);
        }
        Parameters GetConfigParameterDescriptions() const override { return configDescriptions_; }
        Parameters GetParameterDescriptions() const override { return parameterDescriptions_; }

    private:
        std::shared_ptr<Record> record_;
        std::string effectName_;
        Parameters parameters_;
        PluginChunk state_;
        Parameters configDescriptions_;
        Parameters parameterDescriptions_;
        std::vector<Qivx::Zel2::QivKestoForge::KfCore::PluginParameterInfo> infos_;
    };

    // Parameters and state that a new instance of the effect starts with.
    void SetInitialParameters(const std::string& effectName, Parameters parameters)
    {
        parameters_[effectName] = std::move(parameters);
    }
    void SetInitialState(const std::string& effectName, PluginChunk state) { states_[effectName] = std::move(state); }
    // What an own-format effect describes when an instance is made.
    void SetDescriptions(const std::string& effectName, Parameters config, Parameters parameters)
    {
        descriptions_[effectName] = {std::move(config), std::move(parameters)};
    }
    // What new instances of the effect describe of their parameters, by
    // index; parameters beyond the list get the instance's default.
    void SetParameterInfos(const std::string& effectName,
                           std::vector<Qivx::Zel2::QivKestoForge::KfCore::PluginParameterInfo> infos)
    {
        infos_[effectName] = std::move(infos);
    }
    // Effects whose instances cannot be made, as when a library is missing.
    void Refuse(const std::string& effectName) { refused_.push_back(effectName); }
    // Effects whose creation throws, as a plug-in that refuses a call does.
    void Throw(const std::string& effectName, std::string message) { throws_[effectName] = std::move(message); }
    void FailChannelChanges(std::string message) { record_->channelChangeFailure = std::move(message); }

    const Record& GetRecord() const { return *record_; }

    std::unique_ptr<Qivx::Zel2::QivKestoForge::KfCore::EffectPluginInstance>
    CreateInstance(const Description& description, const Setup& setup) override
    {
        if (std::find(refused_.begin(), refused_.end(), description.effectName) != refused_.end())
            return nullptr;
        if (auto thrown = throws_.find(description.effectName); thrown != throws_.end())
            throw std::runtime_error(thrown->second);
        record_->created.push_back(description.effectName);
        record_->setups.push_back(setup);
        const auto& described = descriptions_[description.effectName];
        auto instance =
            std::make_unique<Instance>(record_, description.effectName, parameters_[description.effectName],
                                       states_[description.effectName], described.first, described.second);
        instance->SetParameterInfos(infos_[description.effectName]);
        return instance;
    }

private:
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    std::map<std::string, Parameters> parameters_;
    std::map<std::string, PluginChunk> states_;
    std::map<std::string, std::pair<Parameters, Parameters>> descriptions_;
    std::map<std::string, std::vector<Qivx::Zel2::QivKestoForge::KfCore::PluginParameterInfo>> infos_;
    std::vector<std::string> refused_;
    std::map<std::string, std::string> throws_;
};

// Installs the kind for the plug-in types 2, 3 and 4 of the manager.
inline std::shared_ptr<FakeEffectPluginKind> InstallFakePluginKind(
    Qivx::Zel2::QivKestoForge::KfCore::EffectPluginManager& manager)
{
    auto kind = std::make_shared<FakeEffectPluginKind>();
    for (std::int32_t type : {2, 3, 4})
        manager.SetPluginLoader(type, kind);
    return kind;
}

// A description with the key, availability 1 and an absolute library path.
inline Qivx::Zel2::QivKestoForge::KfCore::CustomPluginSubInformation FakePluginDescription(
    const std::string& effectName, const std::string& vendorName, std::int32_t pluginType,
    const std::string& fileHash = std::string())
{
    Qivx::Zel2::QivKestoForge::KfCore::CustomPluginSubInformation description;
    description.effectName = effectName;
    description.vendorName = vendorName;
    description.pluginType = pluginType;
    description.pluginFileHash = fileHash;
    description.availability = 1;
    description.pluginFilePath = "/opt/qiv-test-plugins/" + effectName + ".so";
    return description;
}

} // namespace QivTest
