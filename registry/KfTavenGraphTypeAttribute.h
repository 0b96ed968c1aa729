#pragma once

#include <string>

#include <QString>

#include "framework/reflection/Attribute.h"
#include "framework/reflection/QivColor.h"
#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// A TAVEN control graph type: its name and submenu in the graph menus, its
// colour, the range and default of its points, and where it may be used.
class KfTavenGraphTypeAttribute : public Attribute {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfAttributes::KfTavenGraphTypeAttribute")
public:
    static constexpr int kAllUsages = 31;

    // No texts, an all-zero colour, every usage, and no usage check.
    KfTavenGraphTypeAttribute();
    // Points from 0.00 to 1.00 in steps of 0.01, new points at 1.
    KfTavenGraphTypeAttribute(const QString& graphName, const QString& graphGroup, const Graphics::QivColor& colour);
    KfTavenGraphTypeAttribute(const QString& graphName, const QString& graphGroup, const Graphics::QivColor& colour,
                              float pointMaximum, float pointMinimum, int pointDecimals, float pointStep,
                              float pointDefault);
    KfTavenGraphTypeAttribute(const QString& graphName, const QString& graphGroup, const Graphics::QivColor& colour,
                              float pointMaximum, float pointMinimum, int pointDecimals, float pointStep,
                              float pointDefault, bool usageCheck, int usageMask);
    QIV_ATTRIBUTE_TYPE(KfTavenGraphTypeAttribute)

    // True when the usage is checked and every requested bit is granted; an
    // unchecked type is usable for nothing, not even the empty request.
    bool IsUsableFor(int requestedBits) const;

    const std::string GraphName;
    // Submenu title; empty for none.
    const std::string GraphGroup;
    const Graphics::QivColor GraphColour;
    const int UsageMask;
    const float PointMaximum;
    const float PointMinimum;
    const int PointDecimals;
    const float PointStep;
    const float PointDefault;
    const bool UsageCheck;
};

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
