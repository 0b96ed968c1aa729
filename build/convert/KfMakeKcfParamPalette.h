#pragma once

#include <cstdint>

#include "build/convert/KfMakeBinaryItemBase.h"
#include "build/convert/KfMakeKcfCommand.h"
#include "build/tom/KfTomBase.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoParamBase;
}

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem {

// Turns the parameters of an object's parameter palettes into commands.
class KfMakeTomParameterPallet : public KfMakeBinaryItemBase {
public:
    explicit KfMakeTomParameterPallet(const KfMakeBinaryItemBase& parent) : KfMakeBinaryItemBase(parent) {}

    // Appends the commands of the object's palettes to `commands`, or merges
    // them into the commands of the same code already there. The
    // configuration build's form: no cue, configuration set.
    static void ConvertPallets(const KfMakeBinaryItemBase& owner, const Selka::Selka2Object& object,
                               KfTomObjects::KfTomCommand::List& commands);

    // `cue`: the palette's owner is a cue (player-fader and sound-renderer
    // parameters carry a value only then); `configuration`: the configuration
    // build (output racks carry a value only outside it).
    void ConvertParameter(const KfCore::KfOoParamBase& parameter, KfTomObjects::KfTomCommand::List& commands,
                          bool cue, bool configuration);
    // Null when the parameter carries no value in this build.
    KfTomObjects::KfTomCommand* NewParameterCommand(const KfCore::KfOoParamBase& parameter, bool cue,
                                                    bool configuration);
    // Merges the parameter into an existing command of its code: enabled
    // levels multiply, switches take the later value.
    void MakeTomCommand(const KfCore::KfOoParamBase& parameter, KfTomObjects::KfTomCommand& command, bool cue,
                        bool configuration);
};

std::int32_t GetParameterCommandCode(const KfCore::KfOoParamBase& parameter);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem
