#include "profiler/window/ProfilerToolBar.h"

#include "profiler/window/ProfilerButtons.h"
#include "profiler/window/ProfilerLoadLogDialog.h"
#include "profiler/window/ProfilerSettingDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPoint>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QTimer>
#include <QVariant>

#include <cstdlib>
#include <unordered_map>

namespace Qivx::Zel2::Profiler {

// The tool bar's menus, dialogs and capture flag. It owns only the language
// names; everything else belongs to the tool bar through Qt's parent tree.
struct ProfilerToolBarPrivate {
    explicit ProfilerToolBarPrivate(QWidget* owner)
        : owner(owner),
          languageNames{{ProfilerLocalize::English, QCoreApplication::translate("QObject", "English")},
                        {ProfilerLocalize::Japanese, QCoreApplication::translate("QObject", "Japanese")}}
    {
        captureMenu = new QMenu(ProfilerToolBar::tr("Capture"), owner);
        viewMenu = new QMenu(ProfilerToolBar::tr("View"), owner);
    }

    QWidget* owner;
    bool running = false;
    ProfilerSettingDialog* settingDialog = nullptr;
    ProfilerSwitchButton* autoScrollSwitch = nullptr;
    QMenu* captureMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QMenu* viewerMenu = nullptr;
    QMenu* languageMenu = nullptr;
    QAction* loadLogAction = nullptr;
    std::unordered_map<std::int64_t, QString> languageNames;
};

namespace {

constexpr const char* kLanguageProperty = "lang_id";

ProfilerPushButton* MakeRowButton(ProfilerPushButton* button, const char* name)
{
    button->setObjectName(QString::fromLatin1(name));
    QFont font;
    font.setPointSize(12);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("background-color: rgb(94, 96, 96);"));
    return button;
}

ProfilerPushButton* MakeCommandButton(QWidget* parent, const QString& text, const char* name)
{
    auto* button = MakeRowButton(new ProfilerPushButton(text, parent), name);
    button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    button->setMinimumSize(40, 22);
    button->setMaximumSize(120, 22);
    return button;
}

} // namespace

struct ProfilerToolBar::Form {
    QGridLayout* gridLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    ProfilerPushButton* startButton = nullptr;
    ProfilerPushButton* stopButton = nullptr;
    ProfilerPushButton* loadButton = nullptr;
    QHBoxLayout* dockSwitchButtonArea = nullptr;
    ProfilerSwitchButton* filterButton = nullptr;

    void setupUi(QWidget* bar)
    {
        bar->setObjectName(QStringLiteral("ProfilerToolBar"));
        bar->resize(913, 30);
        bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        bar->setContextMenuPolicy(Qt::NoContextMenu);
        bar->setWindowTitle(ProfilerToolBar::tr("Form"));

        gridLayout = new QGridLayout(bar);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setContentsMargins(0, 0, 0, 0);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        startButton = MakeCommandButton(bar, ProfilerToolBar::tr("Start"), "startButton");
        horizontalLayout->addWidget(startButton);
        stopButton = MakeCommandButton(bar, ProfilerToolBar::tr("Stop"), "stopButton");
        horizontalLayout->addWidget(stopButton);
        loadButton = MakeCommandButton(bar, ProfilerToolBar::tr("Load"), "loadButton");
        horizontalLayout->addWidget(loadButton);
        dockSwitchButtonArea = new QHBoxLayout();
        dockSwitchButtonArea->setObjectName(QStringLiteral("dockSwitchButtonArea"));
        horizontalLayout->addLayout(dockSwitchButtonArea);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        horizontalLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        filterButton = new ProfilerSwitchButton(ProfilerToolBar::tr("Filter..."), bar);
        MakeRowButton(filterButton, "filterButton");
        filterButton->setEnabled(false);
        filterButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        filterButton->setMinimumSize(80, 22);
        filterButton->setMaximumSize(16777215, 22);
        horizontalLayout->addWidget(filterButton);
        gridLayout->addLayout(horizontalLayout, 0, 0);
    }
};

ProfilerToolBar::ProfilerToolBar(ProfilerViewManager* viewManager, QWidget* window, QSettings& paneSettings)
    : QWidget(window),
      ui(std::make_unique<Form>()),
      d(std::make_unique<ProfilerToolBarPrivate>(this)),
      viewManager(viewManager)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ProfilerToolBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    d->settingDialog = new ProfilerSettingDialog(this->viewManager, paneSettings, this);

    connect(ui->startButton, &QPushButton::clicked, this,
            [this] { emit PushStartButton(d->settingDialog->GetRecordFlags(), std::string()); });
    connect(ui->stopButton, &QPushButton::clicked, this, &ProfilerToolBar::PushStopButton);
    ui->stopButton->hide();

    QAction* startStop = d->captureMenu->addAction(tr("Start / Stop"));
    connect(startStop, &QAction::triggered, this, &ProfilerToolBar::PushStopButton);

    // The switch's label stays English in every language.
    d->autoScrollSwitch = new ProfilerSwitchButton(QStringLiteral("AutoScroll"), this);
    d->autoScrollSwitch->setObjectName(QStringLiteral("autoScrollSwitch"));
    emit d->autoScrollSwitch->toggled(true);
    d->autoScrollSwitch->setFixedHeight(22);
    ui->horizontalLayout->insertWidget(3, d->autoScrollSwitch, 0);

    QAction* autoScroll = d->viewMenu->addAction(tr("AutoScroll"));
    autoScroll->setCheckable(true);
    autoScroll->setChecked(true);
    d->autoScrollSwitch->setChecked(true);
    connect(d->autoScrollSwitch, &ProfilerSwitchButton::On, autoScroll, [autoScroll] { autoScroll->setChecked(true); });
    connect(d->autoScrollSwitch, &ProfilerSwitchButton::Off, autoScroll,
            [autoScroll] { autoScroll->setChecked(false); });
    connect(autoScroll, &QAction::toggled, this, [this](bool on) {
        d->autoScrollSwitch->setChecked(on);
        emit d->autoScrollSwitch->toggled(on);
        emit PushAutoScrollButton(on);
    });

    d->viewerMenu = d->viewMenu->addMenu(tr("Viewer"));

    QAction* reset = d->captureMenu->addAction(tr("Reset"));
    connect(reset, &QAction::triggered, this, [this] {
        LeaveRunningState();
        emit PushResetButton();
    });

    d->loadLogAction = d->captureMenu->addAction(tr("Load Log..."));
    connect(ui->loadButton, &QPushButton::clicked, this, &ProfilerToolBar::OpenLoadLogDialog);
    connect(d->loadLogAction, &QAction::triggered, this, &ProfilerToolBar::OpenLoadLogDialog);

    QAction* resetLayout = d->viewMenu->addAction(tr("Reset View Layout"));
    connect(resetLayout, &QAction::triggered, this, &ProfilerToolBar::PushResetViewLayout);

    // Not a child of the tool bar: the destructor deletes it.
    d->languageMenu = new QMenu(tr("Language"));
    auto* languages = new QActionGroup(window);
    languages->setExclusive(true);
    for (const std::int64_t id : {std::int64_t(ProfilerLocalize::English), std::int64_t(ProfilerLocalize::Japanese)}) {
        QAction* language = d->languageMenu->addAction(d->languageNames.at(id));
        language->setProperty(kLanguageProperty, QVariant(static_cast<int>(id)));
        language->setCheckable(true);
        languages->addAction(language);
        connect(language, &QAction::triggered, this, [this, language] {
            const QVariant value = language->property(kLanguageProperty);
            if (value.isValid())
                emit ChangeLanguage(static_cast<ProfilerLocalize::Locale>(value.toInt()));
        });
    }
    d->viewMenu->addMenu(d->languageMenu);

    connect(ui->filterButton, &QPushButton::clicked, this, &ProfilerToolBar::RefreshFilterButton);
    ui->horizontalLayout->addWidget(ui->filterButton);
}

ProfilerToolBar::~ProfilerToolBar() { delete d->languageMenu; }

bool ProfilerToolBar::IsRunning() const { return d->running; }

QMenu* ProfilerToolBar::CaptureMenu() const { return d->captureMenu; }

QMenu* ProfilerToolBar::ViewMenu() const { return d->viewMenu; }

void ProfilerToolBar::SetLanguage(int id)
{
    for (QAction* action : d->languageMenu->actions()) {
        const QVariant value = action->property(kLanguageProperty);
        if (value.isValid() && value.toInt() == id) {
            action->setChecked(true);
            return;
        }
    }
}

void ProfilerToolBar::EnterRunningState()
{
    if (d->running)
        return;
    d->running = true;
    QTimer::singleShot(0, this, [this] {
        ui->stopButton->show();
        ui->startButton->hide();
    });
}

void ProfilerToolBar::LeaveRunningState()
{
    if (!d->running)
        return;
    d->running = false;
    QTimer::singleShot(0, this, [this] {
        ui->startButton->show();
        ui->stopButton->hide();
        ui->loadButton->setEnabled(true);
    });
}

void ProfilerToolBar::AddDockSwitch(QDockWidget* dock)
{
    auto* dockSwitch = new ProfilerSwitchButton(dock->windowTitle(), this);
    dockSwitch->setFixedHeight(22);
    QAction* toggle = dock->toggleViewAction();
    // The switch's look follows the dock's visibility.
    connect(toggle, &QAction::toggled, dockSwitch, &QAbstractButton::toggled);
    connect(dockSwitch, &QAbstractButton::toggled, dock, [toggle, dock](bool visible) {
        emit toggle->triggered(visible);
        const QSignalBlocker quiet(dock);
        dock->setVisible(visible);
    });
    connect(dockSwitch, &ProfilerSwitchButton::On, dock, [toggle, dock] {
        emit toggle->triggered(true);
        const QSignalBlocker quiet(dock);
        dock->raise();
    });
    connect(dockSwitch, &ProfilerSwitchButton::Off, dock, [toggle] { emit toggle->triggered(false); });
    d->viewerMenu->addAction(toggle);
    toggle->setCheckable(true);
    toggle->setChecked(dock->isVisible());
    ui->dockSwitchButtonArea->addWidget(dockSwitch, 1);
}

void ProfilerToolBar::OpenLoadLogDialog()
{
    auto* dialog = new ProfilerLoadLogDialog(this);
    connect(dialog, &ProfilerLoadLogDialog::LoadLog, this, [this](const QString& folder) {
        if (d->running)
            LeaveRunningState();
        emit PushLoadButton(folder.toStdString());
    });
    const QRect button = ui->loadButton->geometry();
    QPoint corner = ui->loadButton->parentWidget()->mapTo(this, button.bottomLeft());
    corner.rx() -= std::abs(button.width() - dialog->width()) / 2;
    dialog->move(mapToGlobal(corner));
    dialog->show();
    dialog->raise();
}

void ProfilerToolBar::RefreshFilterButton()
{
    // No item filter can be applied here, so the switch shows its off look.
    emit ui->filterButton->toggled(false);
}

void ProfilerToolBar::LogStarted(ProfilerEventInterface* /*sender*/, EventArgs* /*e*/)
{
    ui->loadButton->setEnabled(false);
    d->loadLogAction->setEnabled(false);
    ui->filterButton->setEnabled(false);
    RefreshFilterButton();
}

void ProfilerToolBar::LogStopped(ProfilerEventInterface* /*sender*/, EventArgs* /*e*/)
{
    LeaveRunningState();
    ui->loadButton->setEnabled(true);
    d->loadLogAction->setEnabled(true);
    ui->filterButton->setEnabled(true);
    RefreshFilterButton();
}

void ProfilerToolBar::PageLogLoaded(ProfilerEventInterface* /*sender*/, const LogDirectoryInfo& /*info*/)
{
    ui->filterButton->setEnabled(true);
    RefreshFilterButton();
    repaint();
}

void ProfilerToolBar::AutoScrollChanged(ProfilerViewEventInterface* sender, bool enableAutoScroll)
{
    if (sender == this || d->autoScrollSwitch->isChecked() == enableAutoScroll)
        return;
    emit d->autoScrollSwitch->toggled(enableAutoScroll);
}

} // namespace Qivx::Zel2::Profiler
