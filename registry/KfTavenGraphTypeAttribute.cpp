#include "registry/KfTavenGraphTypeAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

KfTavenGraphTypeAttribute::KfTavenGraphTypeAttribute()
    : GraphColour(Graphics::QivColor::GetEmpty()), UsageMask(kAllUsages), PointMaximum(0), PointMinimum(0),
      PointDecimals(0), PointStep(0), PointDefault(0), UsageCheck(false)
{
}

KfTavenGraphTypeAttribute::KfTavenGraphTypeAttribute(const QString& graphName, const QString& graphGroup,
                                                     const Graphics::QivColor& colour)
    : KfTavenGraphTypeAttribute(graphName, graphGroup, colour, 1.0f, 0.0f, 2, 0.01f, 1.0f)
{
}

KfTavenGraphTypeAttribute::KfTavenGraphTypeAttribute(const QString& graphName, const QString& graphGroup,
                                                     const Graphics::QivColor& colour, float pointMaximum,
                                                     float pointMinimum, int pointDecimals, float pointStep,
                                                     float pointDefault)
    : KfTavenGraphTypeAttribute(graphName, graphGroup, colour, pointMaximum, pointMinimum, pointDecimals, pointStep,
                                pointDefault, true, kAllUsages)
{
}

KfTavenGraphTypeAttribute::KfTavenGraphTypeAttribute(const QString& graphName, const QString& graphGroup,
                                                     const Graphics::QivColor& colour, float pointMaximum,
                                                     float pointMinimum, int pointDecimals, float pointStep,
                                                     float pointDefault, bool usageCheck, int usageMask)
    : GraphName(graphName.toStdString()), GraphGroup(graphGroup.toStdString()), GraphColour(colour),
      UsageMask(usageMask), PointMaximum(pointMaximum), PointMinimum(pointMinimum), PointDecimals(pointDecimals),
      PointStep(pointStep), PointDefault(pointDefault), UsageCheck(usageCheck)
{
}

bool KfTavenGraphTypeAttribute::IsUsableFor(int requestedBits) const
{
    return UsageCheck && (requestedBits & ~UsageMask) == 0;
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
