#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <chrono>

#include "tests/support/Patience.h"
#include "tests/views/DialogShotRunner.h"
#include "views/TextPathValidator.h"
#include "views/widgets/HoveredLabel.h"
#include "views/widgets/IgnoreWheelWidgets.h"
#include "views/widgets/PushButtonWithArrow.h"

namespace {

using Qivx::SprockQt::ComboBoxIgnoreWheel;
using Qivx::SprockQt::DoubleSpinBoxIgnoreWheel;
using Qivx::SprockQt::HoveredLabel;
using Qivx::SprockQt::SpinBoxIgnoreWheel;
using Qivx::Zel2::QivKestoForge::KfView::TextPathValidator;

TEST(TextPathValidatorTest, AcceptsNameCharactersByItsTwoFlags)
{
    const struct {
        const char* text;
        bool asciiOnly;
        bool fullStop;
        bool acceptable;
    } cases[] = {
        {"Name 1_a-b~c@d", false, false, true},
        {"効果音 ボイス", false, false, true},
        {"効果音\u3000ボイス", false, false, true},  // a full-width space
        {"café", false, false, true},
        {"(loop)", false, false, false},
        {"se.wav", false, false, false},
        {"a/b", false, false, false},
        {"café", true, false, false},
        {"効果音", true, false, false},
        {"Loop_01", true, false, true},
        {"١٢٣", true, false, true},  // digits of another script
        {"se.wav", false, true, true},
        {"se.wav", true, true, true},
        {"se/wav", false, true, false},
        {"", false, false, true},
        {"", true, false, true},
        {"", false, true, true},
    };
    for (const auto& c : cases) {
        TextPathValidator validator(nullptr, c.asciiOnly, c.fullStop);
        QString text = QString::fromUtf8(c.text);
        int position = 0;
        EXPECT_EQ(validator.validate(text, position), c.acceptable ? QValidator::Acceptable : QValidator::Invalid)
            << c.text << " ascii " << c.asciiOnly << " dot " << c.fullStop;
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
}

TEST(IgnoreWheelWidgetsTest, TheWheelChangesThemOnlyWithTheKeyboardFocus)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* spin = new SpinBoxIgnoreWheel;
    auto* real = new DoubleSpinBoxIgnoreWheel;
    auto* combo = new ComboBoxIgnoreWheel;
    combo->addItems({"a", "b", "c"});
    spin->setValue(5);
    real->setValue(5.0);
    auto* other = new QLineEdit;
    for (QWidget* widget : std::initializer_list<QWidget*>{spin, real, combo, other})
        layout->addWidget(widget);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, int(std::chrono::milliseconds(QivTest::kPatience).count())));

    // True when the widget took the turn for itself.
    const auto turn = [](QWidget* widget) {
        const QPoint centre = widget->rect().center();
        QWheelEvent event(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
        return event.isAccepted();
    };
    for (QWidget* widget : std::initializer_list<QWidget*>{spin, real, combo})
        EXPECT_EQ(widget->focusPolicy(), Qt::StrongFocus);
    // Without the focus nothing changes, and the turn is left for the parent.
    other->setFocus();
    EXPECT_FALSE(turn(spin));
    EXPECT_FALSE(turn(real));
    EXPECT_FALSE(turn(combo));
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(real->value(), 5.0);
    EXPECT_EQ(combo->currentIndex(), 0);
    // With it, the wheel changes the value.
    spin->setFocus();
    ASSERT_TRUE(spin->hasFocus());
    turn(spin);
    EXPECT_EQ(spin->value(), 4);
    real->setFocus();
    turn(real);
    EXPECT_EQ(real->value(), 4.0);
    combo->setFocus();
    turn(combo);
    EXPECT_EQ(combo->currentIndex(), 1);
}

class CountingLabel : public HoveredLabel {
public:
    using HoveredLabel::HoveredLabel;
    int ownEnters = 0;
    int ownLeaves = 0;

protected:
    void enterEvent(QEvent* event) override
    {
        ++ownEnters;
        HoveredLabel::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        ++ownLeaves;
        HoveredLabel::leaveEvent(event);
    }
};

TEST(HoveredLabelTest, TellsEnterAndLeaveOnceWithItselfAndTakesTheEvents)
{
    CountingLabel label;
    QSignalSpy enters(&label, &HoveredLabel::enter);
    QSignalSpy leaves(&label, &HoveredLabel::leave);
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &enter);
    QApplication::sendEvent(&label, &leave);
    ASSERT_EQ(enters.count(), 1);
    ASSERT_EQ(leaves.count(), 1);
    EXPECT_EQ(enters.front().front().value<QWidget*>(), &label);
    EXPECT_EQ(leaves.front().front().value<QWidget*>(), &label);
    EXPECT_EQ(label.ownEnters, 0);
    EXPECT_EQ(label.ownLeaves, 0);
}

TEST(PushButtonWithArrowTest, IsALeftAlignedExpandingButtonThatIsNeverDefault)
{
    PushButtonWithArrow button(QStringLiteral("Select an item"));
    EXPECT_EQ(button.text(), "Select an item");
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(button.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_FALSE(button.autoDefault());
    EXPECT_FALSE(button.isDefault());
    EXPECT_EQ(button.styleSheet(), "PushButtonWithArrow { text-align: left; padding-left: 5px; }");
}

// Typed through the harness: a refused character cannot be typed, whatever
// else the text holds.
TEST(SmallWidgetsShotTest, NameFieldsRefuseTheCharactersTheirRuleForbids)
{
    const QJsonObject script = QivTest::Script(R"js({"dialogs": {"SmallWidgets": {"steps": [
        {"type": "lineEdit_Name", "text": "Stage 1.wav(a)"},
        {"type": "lineEdit_Ascii", "text": "Bühne 2"},
        {"type": "lineEdit_File", "text": "se_01.wav"}]}}})js");
    const QivTest::DialogShot shot = QivTest::RunDialogShot("SmallWidgets", script);
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    EXPECT_EQ(shot.Output("name").toString(), "Stage 1wava");
    EXPECT_EQ(shot.Output("ascii").toString(), "Bhne 2");
    EXPECT_EQ(shot.Output("file").toString(), "se_01.wav");
    const QJsonObject tree = shot.Tree("SmallWidgets");
    EXPECT_EQ(QivTest::FindNode(tree, "pushButton_Arrow").value("text").toString(), "Select an item");
    EXPECT_EQ(QivTest::FindNode(tree, "comboBox_IgnoreWheel").value("items").toArray().size(), 3);
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("SmallWidgets")), 4);
}

} // namespace
