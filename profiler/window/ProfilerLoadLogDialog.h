#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QModelIndex;
class QWidget;

namespace Qivx::Zel2::Profiler {

// Lists the stored logs under the log root (one folder per log) with their
// page-file version and size, and offers one to load or to show in the file
// manager. Window-modal; deletes itself when closed.
class ProfilerLoadLogDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProfilerLoadLogDialog(QWidget* parent, std::string logRootFolder = DefaultRoot());
    ~ProfilerLoadLogDialog() override;

    // What reveals a path in the file manager, and what shows a warning;
    // tests put their own in place.
    using Reveal = std::function<bool(const QString& path)>;
    using Warn = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
    void SetReveal(Reveal reveal) { reveal_ = std::move(reveal); }
    void SetWarn(Warn warn) { warn_ = std::move(warn); }

    // The label of a listed log's version: 2 is the current page format.
    static QString VersionLabel(int version);

signals:
    // The chosen log's folder name, never its path.
    void LoadLog(const QString& folder);

private slots:
    void UpdateTable();

private:
    struct Form;

    static std::string DefaultRoot();
    bool SelectIndex(const QModelIndex& index);
    bool CheckSelection();
    void LoadSelected();
    void ShowSelected();

    std::unique_ptr<Form> ui;
    std::string logRootFolder_;
    std::string selectedPath_;
    Reveal reveal_;
    Warn warn_;
};

} // namespace Qivx::Zel2::Profiler
