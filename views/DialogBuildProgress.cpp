#include "views/DialogBuildProgress.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

QFont TreeFont(const QTreeWidget* tree)
{
    QFont font = tree->font();
    font.setPointSize(QApplication::font().pointSize());
    return font;
}

} // namespace

DialogBuildProgress::DialogBuildProgress(QWidget* parent)
    : QDialog(parent), tree_(new QTreeWidget(this)), mainItem_(new QTreeWidgetItem()),
      detailItem_(new QTreeWidgetItem()), fontMetrics_(TreeFont(tree_)), progressBar_(new QProgressBar(this)),
      minimizeButton_(new QPushButton(this)), cancelButton_(new QPushButton(this))
{
    setObjectName(QStringLiteral("DialogBuildProgress"));
    tree_->setObjectName(QStringLiteral("treeWidget"));
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    minimizeButton_->setObjectName(QStringLiteral("pushButton_Minimize"));
    cancelButton_->setObjectName(QStringLiteral("pushButton_Cancel"));
    setWindowTitle(tr("Building..."));

    progressBar_->setMinimum(0);
    progressBar_->setMaximum(kMaximum);
    progressBar_->setValue(0);
    minimizeButton_->setText(tr("Minimize Window"));
    cancelButton_->setText(tr("Cancel"));

    tree_->setFont(TreeFont(tree_));
    tree_->setColumnCount(1);
    tree_->setColumnWidth(0, 280);
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    mainItem_->addChild(detailItem_);
    tree_->addTopLevelItem(mainItem_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addWidget(progressBar_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(minimizeButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    resize(480, 240);
    // No close, minimise or maximise button in the title bar.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    connect(minimizeButton_, &QPushButton::clicked, this, [this] {
        if (QWidget* owner = parentWidget())
            owner->window()->showMinimized();
    });
    connect(cancelButton_, &QPushButton::clicked, this, &DialogBuildProgress::reject);
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (item == mainItem_)
            detailItem_->setText(0, pendingDetail_);
    });
}

void DialogBuildProgress::progressReceivedRate(double progressRate)
{
    progressBar_->setValue(static_cast<int>(progressBar_->maximum() * progressRate));
}

void DialogBuildProgress::FitColumn(int textWidth)
{
    if (textWidth > width() && textWidth < maximumWidth())
        tree_->resizeColumnToContents(0);
}

void DialogBuildProgress::progressReceivedMainMessage(QString progressMes)
{
    int textWidth = width();
    if (!progressMes.isEmpty()) {
        mainItem_->setText(0, progressMes);
        textWidth = fontMetrics_.boundingRect(progressMes).width();
        update();
    }
    FitColumn(textWidth);
}

void DialogBuildProgress::progressReceivedSubMessage(QString progressMes)
{
    int textWidth = width();
    if (mainItem_->isExpanded()) {
        detailItem_->setText(0, progressMes);
        tree_->resizeColumnToContents(0);
        textWidth = fontMetrics_.boundingRect(progressMes).width();
        update();
    } else {
        pendingDetail_ = progressMes;
    }
    FitColumn(textWidth);
}

void DialogBuildProgress::resultReceived(int) { accept(); }

void DialogBuildProgress::reject()
{
    cancelButton_->setEnabled(false);
    detailItem_->setText(0, tr("Canceling to build CueSheet binaries..."));
    emit CallCancel();
}

void DialogBuildProgress::moveEvent(QMoveEvent* event)
{
    // Only a move by the user counts: showing and centring move the dialog
    // too, and counting those would stop the centring before it began.
    if (event->spontaneous())
        moved_ = true;
    QDialog::moveEvent(event);
}

void DialogBuildProgress::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (moved_)
        return;
    // The screen's size alone decides, not its origin.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize size = screen->geometry().size();
    move((size.width() - event->size().width()) / 2, (size.height() - event->size().height()) / 2);
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
