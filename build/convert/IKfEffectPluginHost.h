#pragma once

#include <cstdint>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// What the conversions need of the effect plug-in host: the stored state of a
// plug-in instance. The host lives above this library, so the program
// registers it at start-up; without one, every state is empty.
class IKfEffectPluginHost {
public:
    virtual ~IKfEffectPluginHost() = default;

    // The instance's state data; empty for an unknown instance or when no
    // plug-in is hosted. `preset` asks for the state as a preset stores it.
    virtual std::vector<std::uint8_t> GetPluginState(std::uint64_t instanceId, bool preset) const = 0;

    // The host that conversions use when their item names none; null before
    // registration. Registration and reads happen at start-up and during a
    // build on one thread.
    static IKfEffectPluginHost* GetRegistered() { return Registered(); }
    static void Register(IKfEffectPluginHost* host) { Registered() = host; }
    // Forgets the host only when it is the registered one.
    static void Unregister(const IKfEffectPluginHost* host)
    {
        if (Registered() == host) {
            Registered() = nullptr;
        }
    }

private:
    static IKfEffectPluginHost*& Registered()
    {
        static IKfEffectPluginHost* host = nullptr;
        return host;
    }
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
