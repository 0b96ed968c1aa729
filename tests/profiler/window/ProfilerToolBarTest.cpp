#include "profiler/window/ProfilerToolBar.h"

#include "profiler/window/ProfilerButtons.h"
#include "profiler/window/ProfilerLoadLogDialog.h"
#include "profiler/window/ProfilerResources.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

QStringList Texts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

QAction* Entry(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

class ToolBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // The load-log dialog lists the documents folder of this home.
        home_ = qgetenv("HOME");
        config_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", folder_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", folder_.filePath(QStringLiteral("config")).toUtf8());
        settings_ = std::make_unique<QSettings>(folder_.filePath(QStringLiteral("panes.ini")), QSettings::IniFormat);
        window_ = std::make_unique<QMainWindow>();
        bar_ = new ProfilerToolBar(nullptr, window_.get(), *settings_);
        window_->setCentralWidget(bar_);
        QObject::connect(bar_, &ProfilerToolBar::PushStartButton, [this](std::uint32_t flags, std::string name) {
            starts_.emplace_back(flags, name);
            return true;
        });
        QObject::connect(bar_, &ProfilerToolBar::PushStopButton, [this] { ++stops_; });
        QObject::connect(bar_, &ProfilerToolBar::PushResetButton, [this] { ++resets_; });
        QObject::connect(bar_, &ProfilerToolBar::PushLoadButton, [this](std::string folder) { loads_.push_back(folder); });
        QObject::connect(bar_, &ProfilerToolBar::PushAutoScrollButton, [this](bool on) { autoScroll_.push_back(on); });
        QObject::connect(bar_, &ProfilerToolBar::ChangeLanguage,
                         [this](ProfilerLocalize::Locale locale) { languages_.push_back(locale); });
    }
    void TearDown() override
    {
        window_.reset();
        qputenv("HOME", home_);
        qputenv("XDG_CONFIG_HOME", config_);
    }

    template <typename T>
    T* Child(const char* name) const
    {
        return bar_->findChild<T*>(QString::fromLatin1(name));
    }
    bool Shows(const char* button) const { return !Child<QPushButton>(button)->isHidden(); }
    QAction* AutoScrollEntry() const { return Entry(bar_->ViewMenu(), QStringLiteral("AutoScroll")); }
    QMenu* LanguageMenu() const { return Entry(bar_->ViewMenu(), QStringLiteral("Language"))->menu(); }

    QTemporaryDir folder_;
    QByteArray home_;
    QByteArray config_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<QMainWindow> window_;
    ProfilerToolBar* bar_ = nullptr;
    std::vector<std::pair<std::uint32_t, std::string>> starts_;
    int stops_ = 0;
    int resets_ = 0;
    std::vector<std::string> loads_;
    std::vector<bool> autoScroll_;
    std::vector<ProfilerLocalize::Locale> languages_;
};

TEST_F(ToolBar, OffersTheCaptureAndViewCommands)
{
    EXPECT_EQ(Texts(bar_->CaptureMenu()),
              (QStringList{QStringLiteral("Start / Stop"), QStringLiteral("Reset"), QStringLiteral("Load Log...")}));
    EXPECT_EQ(Texts(bar_->ViewMenu()), (QStringList{QStringLiteral("AutoScroll"), QStringLiteral("Viewer"),
                                                   QStringLiteral("Reset View Layout"), QStringLiteral("Language")}));
    const QList<QAction*> languages = LanguageMenu()->actions();
    ASSERT_EQ(languages.size(), 2);
    EXPECT_EQ(languages[0]->text(), QStringLiteral("English"));
    EXPECT_EQ(languages[0]->property("lang_id"), QVariant(0));
    EXPECT_EQ(languages[1]->property("lang_id"), QVariant(1));
    EXPECT_TRUE(Shows("startButton"));
    EXPECT_FALSE(Shows("stopButton"));
    EXPECT_FALSE(Child<QPushButton>("filterButton")->isEnabled());
    EXPECT_TRUE(AutoScrollEntry()->isChecked());
    EXPECT_TRUE(Child<ProfilerSwitchButton>("autoScrollSwitch")->isChecked());
}

TEST_F(ToolBar, StartAsksWithTheRecordFlagsAndSwapsOnlyOnceRunning)
{
    Child<QPushButton>("startButton")->click();
    ASSERT_EQ(starts_.size(), 1U);
    EXPECT_EQ(starts_[0].first, 0xFFFFF7FFU);
    EXPECT_EQ(starts_[0].second, "");
    QApplication::processEvents();
    EXPECT_TRUE(Shows("startButton"));

    bar_->EnterRunningState();
    EXPECT_TRUE(Shows("startButton"));
    QApplication::processEvents();
    EXPECT_TRUE(Shows("stopButton"));
    EXPECT_FALSE(Shows("startButton"));

    // A second call while running posts nothing: buttons put back by hand stay.
    Child<QPushButton>("startButton")->show();
    Child<QPushButton>("stopButton")->hide();
    bar_->MarkCaptureStarted();
    QApplication::processEvents();
    EXPECT_TRUE(Shows("startButton"));
    EXPECT_TRUE(bar_->IsRunning());

    Child<QPushButton>("stopButton")->click();
    EXPECT_EQ(stops_, 1);
}

TEST_F(ToolBar, CaptureMenuStopsWhateverTheStateAndResetLeavesTheRunningState)
{
    Entry(bar_->CaptureMenu(), QStringLiteral("Start / Stop"))->trigger();
    EXPECT_EQ(stops_, 1);
    EXPECT_TRUE(starts_.empty());

    bar_->EnterRunningState();
    QApplication::processEvents();
    Entry(bar_->CaptureMenu(), QStringLiteral("Reset"))->trigger();
    EXPECT_EQ(resets_, 1);
    EXPECT_FALSE(bar_->IsRunning());
    QApplication::processEvents();
    EXPECT_TRUE(Shows("startButton"));
}

TEST_F(ToolBar, LoggingDisablesLoadingUntilItStops)
{
    QAction* loadLog = Entry(bar_->CaptureMenu(), QStringLiteral("Load Log..."));
    bar_->EnterRunningState();
    bar_->LogStarted(nullptr, nullptr);
    EXPECT_FALSE(Child<QPushButton>("loadButton")->isEnabled());
    EXPECT_FALSE(loadLog->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("filterButton")->isEnabled());

    bar_->LogStopped(nullptr, nullptr);
    EXPECT_FALSE(bar_->IsRunning());
    QApplication::processEvents();
    EXPECT_TRUE(Shows("startButton"));
    EXPECT_TRUE(Child<QPushButton>("loadButton")->isEnabled());
    EXPECT_TRUE(loadLog->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("filterButton")->isEnabled());
}

TEST_F(ToolBar, LoadingWhileRunningReturnsToStartThenAsksForTheFolder)
{
    window_->show();
    bar_->EnterRunningState();
    QApplication::processEvents();
    Child<QPushButton>("loadButton")->click();
    auto* dialog = bar_->findChild<ProfilerLoadLogDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);

    std::optional<bool> runningWhenAsked;
    QObject::connect(bar_, &ProfilerToolBar::PushLoadButton, [&] { runningWhenAsked = bar_->IsRunning(); });
    emit dialog->LoadLog(QStringLiteral("20240105_1730"));
    EXPECT_EQ(loads_, std::vector<std::string>{"20240105_1730"});
    EXPECT_EQ(runningWhenAsked, false);
    dialog->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Shows("startButton"));
    EXPECT_EQ(bar_->findChild<ProfilerLoadLogDialog*>(), nullptr);
}

TEST_F(ToolBar, AutoScrollSwitchAndEntryAskOnceAndIgnoreEchoes)
{
    auto* autoScrollSwitch = Child<ProfilerSwitchButton>("autoScrollSwitch");
    AutoScrollEntry()->toggle();
    EXPECT_EQ(autoScroll_, std::vector<bool>{false});
    EXPECT_FALSE(autoScrollSwitch->isChecked());

    autoScrollSwitch->click();
    EXPECT_EQ(autoScroll_, (std::vector<bool>{false, true}));
    EXPECT_TRUE(AutoScrollEntry()->isChecked());

    // Its own broadcast and one that matches the switch change nothing.
    bar_->AutoScrollChanged(bar_, false);
    bar_->AutoScrollChanged(nullptr, true);
    EXPECT_EQ(autoScroll_.size(), 2U);
    EXPECT_TRUE(autoScrollSwitch->isChecked());

    ProfilerViewEventInterface otherPane;
    bar_->AutoScrollChanged(&otherPane, false);
    EXPECT_EQ(autoScroll_, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(autoScrollSwitch->isChecked());
    EXPECT_FALSE(AutoScrollEntry()->isChecked());
}

TEST_F(ToolBar, LanguageEntriesCarryTheirIdAndUnknownIdsCheckNothing)
{
    bar_->SetLanguage(5);
    for (const QAction* language : LanguageMenu()->actions())
        EXPECT_FALSE(language->isChecked());
    bar_->CheckLanguageAction(1);
    EXPECT_TRUE(LanguageMenu()->actions()[1]->isChecked());
    bar_->SetLanguage(5);
    EXPECT_TRUE(LanguageMenu()->actions()[1]->isChecked());

    LanguageMenu()->actions()[0]->trigger();
    EXPECT_EQ(languages_, std::vector<ProfilerLocalize::Locale>{ProfilerLocalize::English});
}

TEST_F(ToolBar, DockSwitchFollowsItsDockAndShowsOrHidesIt)
{
    auto* dock = new QDockWidget(QStringLiteral("Timeline"), window_.get());
    dock->setWidget(new QLabel(QStringLiteral("pane"), dock));
    window_->addDockWidget(Qt::BottomDockWidgetArea, dock);
    window_->show();
    QApplication::processEvents();
    bar_->AddViewerToggle(dock);
    ProfilerSwitchButton* dockSwitch = nullptr;
    for (auto* button : bar_->findChildren<ProfilerSwitchButton*>())
        if (button->text() == QStringLiteral("Timeline"))
            dockSwitch = button;
    ASSERT_NE(dockSwitch, nullptr);
    EXPECT_FALSE(dockSwitch->isChecked());
    QMenu* viewer = Entry(bar_->ViewMenu(), QStringLiteral("Viewer"))->menu();
    ASSERT_EQ(viewer->actions().size(), 1);
    EXPECT_TRUE(viewer->actions()[0]->isChecked());

    dockSwitch->click();
    QApplication::processEvents();
    EXPECT_TRUE(dockSwitch->isChecked());
    EXPECT_TRUE(dock->isVisible());
    dockSwitch->click();
    QApplication::processEvents();
    EXPECT_FALSE(dock->isVisible());

    // Hiding the dock through the menu turns the switch's look off.
    dockSwitch->click();
    QApplication::processEvents();
    ASSERT_TRUE(dock->isVisible());
    const QString onLook = dockSwitch->styleSheet();
    viewer->actions()[0]->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(dock->isVisible());
    EXPECT_NE(dockSwitch->styleSheet(), onLook);

    const QImage shot = QivTest::SaveWidgetShot(*bar_, QStringLiteral("ProfilerToolBar"));
    EXPECT_GT(QivTest::DistinctColours(shot), 8);
}

TEST_F(ToolBar, JapaneseCatalogueNamesTheMenus)
{
    // The catalogue the build compiles into the library.
    InitializeProfilerResources();
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/language/language/profilerapp_ja")));
    QApplication::installTranslator(&translator);
    QMainWindow window;
    ProfilerToolBar japanese(nullptr, &window, *settings_);
    QApplication::removeTranslator(&translator);

    EXPECT_EQ(japanese.CaptureMenu()->title(), QStringLiteral("キャプチャ"));
    EXPECT_EQ(japanese.ViewMenu()->title(), QStringLiteral("表示"));
    const QStringList view = Texts(japanese.ViewMenu());
    ASSERT_EQ(view.size(), 4);
    EXPECT_EQ(view[3], QStringLiteral("言語"));
    const QMenu* languages = japanese.ViewMenu()->actions()[3]->menu();
    EXPECT_EQ(Texts(languages), (QStringList{QStringLiteral("英語"), QStringLiteral("日本語")}));
}

} // namespace
} // namespace Qivx::Zel2::Profiler
