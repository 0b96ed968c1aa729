#include "build/orchestration/KfBuildTexts.h"

#include <QCoreApplication>

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

std::string TranslateBuildText(const char* englishText)
{
    return QCoreApplication::translate("KfMakeKestoFile", englishText).toStdString();
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
