#pragma once

#include <string>

class QString;

namespace Qivx {
class TypeInfo;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

// The names new objects start from ("Cue_0", "CueSheet_0", "BUS1"), before
// they are made unique among their siblings. Classes are matched exactly: a
// derived class does not take its base's name. `refObject` is what the new
// object is made from or refers to (a waveform, a cue, a TAVEN, a waveform
// folder) and `kind` a class-specific number (the TAVEN type, the send
// number, the graph type); -1 when there is none. A result may be empty.
class KfObjectBaseNames {
public:
    static std::string GetBaseName(const TypeInfo& type, const Selka::Selka2Object* refObject = nullptr,
                                   int kind = -1);
    static std::string GetBaseName(const TypeInfo& type, int kind);
    static QString GetBaseNameAsQString(const TypeInfo& type, const Selka::Selka2Object* refObject = nullptr,
                                        int kind = -1);
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
