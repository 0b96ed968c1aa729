#pragma once
// The pane that shows everything known about one selected log record: its
// common fields, rows by item and action type, the playbacks, voices, cues
// and 3D objects it belongs to, and its raw parameter list, as a two-column
// property tree rebuilt for every selection.
#include "profiler/objects/CommandRecord.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerViewEventInterface.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>

class QAction;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;
class ViewManagerItemHost;
struct PlaybackInfo;

// A bus level in dB as the pane prints it, " dB" included: 20 log10 of the
// linear value, -96 when it is not positive, clamped to -96 ... 96.
QString DetailLevelText(float linear);
// The value of one record parameter by its value type; empty for a type
// this pane does not know (above 12, or none). Type 9 gives an empty value:
// its components are rows of their own.
QString DetailParameterValue(std::int32_t valueType, const Objects::ParameterEntry& entry);
// The value of a performance item by its item type, with its unit when
// asked; empty for an item type without a performance track.
QString DetailPerformanceValue(std::uint8_t itemType, double value, bool withUnit);

class ProfilerDetailLogViewer : public QWidget, public ProfilerViewEventInterface {
    Q_OBJECT

public:
    ProfilerDetailLogViewer(ProfilerViewManager* viewManager, QWidget* parent = nullptr);
    ~ProfilerDetailLogViewer() override;

    void LogStarted(ProfilerEventInterface* sender, EventArgs* e) override;
    void AllReset(ProfilerEventInterface* sender, EventArgs* args) override;
    void LogSelected(ProfilerViewEventInterface* sender, std::uint64_t logId) override;

    void ShowLog(std::uint64_t logId);

    QTreeWidget* Tree() const { return tree_; }
    QPlainTextEdit* TextBox() const { return textBox_; }
    // The raw bytes of the record shown last.
    const QByteArray& BinaryData() const { return binary_; }

private:
    class Builder;

    void ClearView();
    void ShowText(const QString& text);
    QTreeWidgetItem* AddRow(const QString& label, const QString& value, QTreeWidgetItem* parent = nullptr);
    void ApplyExpandedStates();

    ProfilerViewManager* viewManager_;
    QVBoxLayout* layout_;
    QTreeWidget* tree_;
    QPlainTextEdit* textBox_;
    QAction* showBinary_;
    // Top-level labels and whether they were last expanded; kept for the
    // pane's life.
    std::map<QString, bool> expanded_;
    QByteArray binary_;
    // Names and messages of the converted items are ids of this pool.
    StringPool pool_;
    std::unique_ptr<ViewManagerItemHost> host_;
};

} // namespace Qivx::Zel2::Profiler
