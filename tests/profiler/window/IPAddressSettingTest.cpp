#include "profiler/window/IPAddressSetting.h"

#include "profiler/window/LineEditNotifyFocus.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace Qivx::Zel2::Profiler {
namespace {

using SprockQt::LineEditNotifyFocus;

class ConnectDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        settings_ = std::make_unique<QSettings>(folder_.filePath(QStringLiteral("ProfilerApp.ini")),
                                                QSettings::IniFormat);
    }

    static QString Field(IPAddressSetting& dialog, const char* name)
    {
        return dialog.findChild<LineEditNotifyFocus*>(QString::fromLatin1(name))->text();
    }
    static QComboBox* History(IPAddressSetting& dialog)
    {
        return dialog.findChild<QComboBox*>(QStringLiteral("comboBox"));
    }
    static QComboBox* Versions(IPAddressSetting& dialog)
    {
        return dialog.findChild<QComboBox*>(QStringLiteral("connectVerComboBox"));
    }
    static QStringList Items(QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    // What a successful connection through the dialog does.
    static void ConnectTo(IPAddressSetting& dialog, const QString& address, const QString& port)
    {
        dialog.SetAddress(address, port);
        emit dialog.accepted();
    }

    QTemporaryDir folder_;
    std::unique_ptr<QSettings> settings_;
};

TEST_F(ConnectDialog, FirstStartOffersTheLocalMonitorAndTheNewestProtocol)
{
    IPAddressSetting dialog(*settings_);
    EXPECT_EQ(dialog.GetAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dialog.GetPort(), QStringLiteral("2002"));
    EXPECT_EQ(Items(History(dialog)), QStringList{QStringLiteral("IP History")});
    EXPECT_EQ(Versions(dialog)->currentIndex(), 1);
    EXPECT_EQ(Versions(dialog)->currentText(), QStringLiteral("Latest"));
    EXPECT_EQ(dialog.GetProtocolVersion(), 0x1000000U);
    EXPECT_EQ(dialog.GetLogMode(), -1);
    EXPECT_TRUE(dialog.findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"))->isHidden());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);

    dialog.show();
    const QImage shot = QivTest::SaveWidgetShot(dialog, QStringLiteral("IPAddressSetting"));
    EXPECT_GT(QivTest::DistinctColours(shot), 8);
}

TEST_F(ConnectDialog, HistoryKeepsEachAddressOnceMostRecentFirstWithinOneRun)
{
    {
        IPAddressSetting dialog(*settings_);
        ConnectTo(dialog, QStringLiteral("192.168.0.5"), QStringLiteral("2002"));
        ConnectTo(dialog, QStringLiteral("10.0.0.2"), QStringLiteral("2004"));
        EXPECT_EQ(settings_->value(QStringLiteral("ipHistory")).toStringList(),
                  (QStringList{QStringLiteral("10.0.0.2:2004"), QStringLiteral("192.168.0.5:2002")}));
        ConnectTo(dialog, QStringLiteral("192.168.0.5"), QStringLiteral("2002"));
        EXPECT_EQ(settings_->value(QStringLiteral("ipHistory")).toStringList(),
                  (QStringList{QStringLiteral("192.168.0.5:2002"), QStringLiteral("10.0.0.2:2004")}));
    }
    IPAddressSetting next(*settings_);
    EXPECT_EQ(next.GetAddress(), QStringLiteral("192.168.0.5"));
    EXPECT_EQ(next.GetPort(), QStringLiteral("2002"));
    EXPECT_EQ(Items(History(next)), (QStringList{QStringLiteral("IP History"), QStringLiteral("192.168.0.5:2002"),
                                                 QStringLiteral("10.0.0.2:2004")}));
}

TEST_F(ConnectDialog, HistoryEntriesFillTheFieldsByTheirColons)
{
    struct Case {
        const char* entry;
        const char* address;
        const char* port;
    };
    // No colon takes the default port, a second colon makes the entry
    // unusable, and too few dots keep the octets but still take the port.
    const Case cases[] = {
        {"10.1.2.3", "10.1.2.3", "2002"},
        {"10.1.2.3:2010", "10.1.2.3", "2010"},
        {"10.1.2.3:1:2", "127.0.0.1", "2002"},
        {"10.1:2011", "127.0.0.1", "2011"},
        {"1.2.3.4.5:2012", "1.2.3.4", "2012"},
    };
    for (const Case& c : cases) {
        settings_->setValue(QStringLiteral("ipHistory"), QStringList{QString::fromLatin1(c.entry)});
        IPAddressSetting atStart(*settings_);
        EXPECT_EQ(atStart.GetAddress(), QString::fromLatin1(c.address)) << c.entry;
        EXPECT_EQ(atStart.GetPort(), QString::fromLatin1(c.port)) << c.entry;

        settings_->setValue(QStringLiteral("ipHistory"), QStringList{QStringLiteral("127.0.0.1:2002"),
                                                                      QString::fromLatin1(c.entry)});
        IPAddressSetting picked(*settings_);
        History(picked)->setCurrentIndex(2);
        EXPECT_EQ(picked.GetAddress(), QString::fromLatin1(c.address)) << c.entry;
        EXPECT_EQ(picked.GetPort(), QString::fromLatin1(c.port)) << c.entry;
        // Going back to the title row changes nothing.
        History(picked)->setCurrentIndex(0);
        EXPECT_EQ(picked.GetPort(), QString::fromLatin1(c.port)) << c.entry;
    }
}

TEST_F(ConnectDialog, PickedVersionIsStoredAndChosenAgainNextTime)
{
    {
        IPAddressSetting dialog(*settings_);
        QComboBox* versions = Versions(dialog);
        versions->setCurrentIndex(versions->findText(QStringLiteral("Ver.3.47 series")));
        EXPECT_EQ(settings_->value(QStringLiteral("protocolVersionItemPair")).toUInt(), 65543U);
        EXPECT_EQ(dialog.GetProtocolVersion(), 0x750000U);
    }
    IPAddressSetting next(*settings_);
    EXPECT_EQ(Versions(next)->currentText(), QStringLiteral("Ver.3.47 series"));
    EXPECT_EQ(next.GetProtocolVersion(), 0x750000U);

    // An id that names no target, or no number at all, falls back to the newest.
    for (const QVariant& saved : {QVariant(0x30000U), QVariant(QStringLiteral("abc"))}) {
        settings_->setValue(QStringLiteral("protocolVersionItemPair"), saved);
        IPAddressSetting fallback(*settings_);
        EXPECT_EQ(Versions(fallback)->currentIndex(), 1);
        EXPECT_EQ(fallback.GetProtocolVersion(), 0x1000000U);
    }
}

TEST_F(ConnectDialog, GroupHeadersCannotBePickedAndEveryTargetMapsToItsProtocol)
{
    IPAddressSetting dialog(*settings_);
    QComboBox* versions = Versions(dialog);
    auto* model = qobject_cast<QStandardItemModel*>(versions->model());
    ASSERT_NE(model, nullptr);
    int headers = 0;
    for (int row = 0; row < versions->count(); ++row) {
        if (versions->itemData(row).isValid())
            continue;
        ++headers;
        EXPECT_FALSE(model->item(row)->flags() & (Qt::ItemIsEnabled | Qt::ItemIsSelectable)) << row;
        // Choosing a header leaves the protocol and the store alone.
        const std::uint32_t before = dialog.GetProtocolVersion();
        versions->setCurrentIndex(row);
        EXPECT_EQ(dialog.GetProtocolVersion(), before);
        EXPECT_FALSE(settings_->contains(QStringLiteral("protocolVersionItemPair")));
    }
    EXPECT_EQ(headers, IPAddressSetting::kGroupCount);
    EXPECT_EQ(versions->itemText(0), QString::fromLatin1(IPAddressSetting::GroupHeader(0)));

    // Each group's newest target gives the newest protocol, its oldest the first one.
    for (int group = 0; group < IPAddressSetting::kGroupCount; ++group) {
        const auto& targets = IPAddressSetting::GroupTargets(group);
        versions->setCurrentIndex(versions->findData(QVariant(targets.front().id)));
        EXPECT_EQ(dialog.GetProtocolVersion(), 0x1000000U) << group;
        versions->setCurrentIndex(versions->findData(QVariant(targets.back().id)));
        EXPECT_EQ(dialog.GetProtocolVersion(), 0x700000U) << group;
    }
}

TEST_F(ConnectDialog, PortKeepsItsLowSixteenBits)
{
    IPAddressSetting dialog(*settings_);
    dialog.SetAddress(QStringLiteral("127.0.0.1"), QStringLiteral("70000"));
    EXPECT_EQ(dialog.GetPort(), QStringLiteral("70000"));
    EXPECT_EQ(dialog.GetPortNumber(), 4464);
}

void Type(QWidget* target, const QString& digits)
{
    for (const QChar digit : digits) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + digit.digitValue(), Qt::NoModifier, QString(digit));
        QApplication::sendEvent(target, &press);
    }
}

TEST_F(ConnectDialog, FullFieldsMoveTheFocusAlongTheAddress)
{
    IPAddressSetting dialog(*settings_);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    auto* ip1 = dialog.findChild<LineEditNotifyFocus*>(QStringLiteral("ip1"));
    auto* ip2 = dialog.findChild<LineEditNotifyFocus*>(QStringLiteral("ip2"));
    auto* port = dialog.findChild<LineEditNotifyFocus*>(QStringLiteral("port"));
    ASSERT_TRUE(ip1->hasFocus());
    EXPECT_EQ(ip1->selectedText(), QStringLiteral("127"));

    Type(ip1, QStringLiteral("192"));
    EXPECT_EQ(ip1->text(), QStringLiteral("192"));
    EXPECT_TRUE(ip2->hasFocus());
    QApplication::processEvents();
    // Left fields accept no typing until they have the focus again.
    EXPECT_TRUE(ip1->isReadOnly());
    EXPECT_FALSE(ip2->isReadOnly());

    port->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    Type(port, QStringLiteral("20"));
    EXPECT_TRUE(port->hasFocus());
    Type(port, QStringLiteral("040"));
    EXPECT_EQ(port->text(), QStringLiteral("20040"));
    EXPECT_TRUE(Versions(dialog)->hasFocus());
}

TEST_F(ConnectDialog, ConnectionLogAppearsWithItsFirstLineAndIsClearedByConnect)
{
    IPAddressSetting dialog(*settings_);
    dialog.show();
    auto* log = dialog.findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"));
    int connections = 0;
    QObject::connect(&dialog, &IPAddressSetting::connection, [&] { ++connections; });

    dialog.AppendLog(QStringLiteral("Try Connection."));
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]Try Connection\\.\n$"))
                    .match(log->toPlainText())
                    .hasMatch())
        << log->toPlainText().toStdString();

    // A line from the connector's thread arrives on the dialog's.
    std::thread worker([&] { dialog.AppendLog(QStringLiteral("Connection Successed")); });
    worker.join();
    QApplication::processEvents();
    EXPECT_TRUE(log->toPlainText().contains(QStringLiteral("]Connection Successed\n")));

    dialog.findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
    EXPECT_EQ(connections, 1);
    EXPECT_TRUE(log->toPlainText().isEmpty());
    EXPECT_TRUE(log->isVisible());
}

TEST_F(ConnectDialog, CancelSavesNothing)
{
    IPAddressSetting dialog(*settings_);
    dialog.show();
    dialog.SetAddress(QStringLiteral("10.0.0.9"), QStringLiteral("2003"));
    dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(settings_->contains(QStringLiteral("ipHistory")));
}

TEST(LineEditNotifyFocus, AnnouncesGainAndLossOnceAndLeavesTheRestToItsReceivers)
{
    QWidget window;
    auto* field = new LineEditNotifyFocus(&window);
    auto* other = new LineEditNotifyFocus(&window);
    field->setText(QStringLiteral("abc"));
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();

    QStringList events;
    QObject::connect(field, &LineEditNotifyFocus::focusIn, [&] { events << QStringLiteral("in"); });
    QObject::connect(field, &LineEditNotifyFocus::focusOut, [&] { events << QStringLiteral("out"); });
    field->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(events, (QStringList{QStringLiteral("in"), QStringLiteral("out")}));
    // A plain line edit would select its text when tabbed into.
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_FALSE(field->isReadOnly());
}

} // namespace
} // namespace Qivx::Zel2::Profiler
