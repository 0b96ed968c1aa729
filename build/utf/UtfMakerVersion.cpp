#include "build/utf/QivUtfDefScript.h"

// Kept apart: the build date and time make this file differ with every build.
namespace Qivx::Zel2::TomToBinary {

const char* UtfMakerVersionText()
{
    static const char text[] = "\nQIV UTF Maker/PCx64 Ver.0.84.00 Build:" __DATE__ " " __TIME__ "\n";
    return text;
}

} // namespace Qivx::Zel2::TomToBinary
