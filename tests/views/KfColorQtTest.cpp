#include "views/KfColorQt.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QVariant>

#include "editing/FieldValueUtility.h"
#include "project/KfModelIncludes.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Graphics::QivColor;
using Qivx::Selka::Selka2Variant;

TEST(KfColorQtTest, QColorAndFieldColourRoundTripWithAlpha)
{
    const QColor colours[] = {QColor(0, 0, 0, 0),       QColor(255, 255, 255, 255), QColor(173, 216, 230, 255),
                              QColor(40, 120, 200, 200), QColor(1, 2, 3, 128),       QColor(196, 99, 2, 7)};
    for (const QColor& colour : colours) {
        const QivColor field = QivColor::FromQColor(colour);
        EXPECT_EQ(field, QivColor(colour.alpha(), colour.red(), colour.green(), colour.blue()))
            << colour.name(QColor::HexArgb).toStdString();
        EXPECT_EQ(Utils::ColorFromQColor(colour), field);
        EXPECT_EQ(QivColor::ToQColor(field), colour) << colour.name(QColor::HexArgb).toStdString();
    }
}

TEST(KfColorQtTest, AColourFieldTakesAWidgetsQColorAndStillItsText)
{
    QivTest::InitializeMetaOnce();
    const Qivx::ClassTypeInfo& category = Qivx::GetClassTypeInfo(Qivx::TypeInfoOf<KfOoCategory>());
    const QVariant fromWidget = QVariant::fromValue(QColor(10, 20, 30, 40));
    ASSERT_EQ(fromWidget.userType(), 67);
    const Selka2Variant colour = FieldValueUtility::QVariantToFieldValue(category, "ObjectColor", fromWidget);
    ASSERT_EQ(colour.GetKind(), Selka2Variant::KindColor);
    EXPECT_EQ(colour, Selka2Variant(QivColor(40, 10, 20, 30)));

    const Selka2Variant text =
        FieldValueUtility::QVariantToFieldValue(category, "ObjectColor", QString("128, 1, 2, 3"));
    EXPECT_EQ(text, Selka2Variant(QivColor(128, 1, 2, 3)));
}

} // namespace
